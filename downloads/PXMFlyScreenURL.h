#pragma once

#include <string>

// Addresses on a PC companion's HTTP server. The names in its lists are the PC's text: each
// goes into an address as one path segment, percent-encoded, so that a space, a "?" or a "/"
// in a name can neither break the address nor reach another path.
namespace PXMFlyScreenURL {

// `text` as one path segment (UTF-8 bytes outside the unreserved and sub-delimiter characters
// of a path, and "/", percent-encoded).
std::string pathSegment(const std::string& text);
// The file's address: "<server>/<fileName>".
std::string fileURL(const std::string& serverAddress, const std::string& fileName);

}  // namespace PXMFlyScreenURL
