-- One random 1 MB byte range of the 200 MB file per request.
local size = 200 * 1000 * 1000
local chunk = 1024 * 1024
math.randomseed(7)
request = function()
  local first = math.random(0, size - chunk)
  return wrk.format("GET", "/big.bin", { ["Range"] = "bytes=" .. first .. "-" .. (first + chunk - 1) })
end
