#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "api/transport/PXMServerModel.h"
#include "kit/core/Error.h"

// Reply errors: the domain, the user-info keys the API facade reads, and the codes the client
// makes itself.
inline constexpr const char* kPXMErrorDomain = "dez.edudizuz.errordomain";
// The status table's text of the code (table errors).
inline constexpr const char* kPXMErrorUserInfoDesKey = "errorUserInfoDesKey";
// The client's own text (errors -1 and -2).
inline constexpr const char* kPXMErrorUserDefineKey = "errorUserDefineKey";
// The localised description; a table error also carries it in kit::Error::message.
inline constexpr const char* kPXMLocalizedDescriptionKey = "NSLocalizedDescription";

// The reply had no body.
inline constexpr int64_t kPXMEmptyReplyCode = -1;
inline constexpr const char* kPXMEmptyReplyText = "返回数据为空";
// The reply did not decrypt to JSON.
inline constexpr int64_t kPXMUndecodableReplyCode = -2;
inline constexpr const char* kPXMUndecodableReplyText = "解密后解析JSON失败";

// The status that means success, and the one error status whose envelope still reaches the
// caller together with the error.
inline constexpr int64_t kPXMStatusSuccess = 1;
inline constexpr int64_t kPXMStatusShareForbidden = 37;

// The status table's text of a code: codes 2 to 41 have their own text, every other code
// (0, 1, 42 and above, negative codes such as a transport error's) gives "网络错误".
std::string PXMStatusMessage(int64_t code);

// The table error of a code (a reply's status or a transport error's code, unchanged): the
// table text as the error's message and under "errorUserInfoDesKey" and
// "NSLocalizedDescription".
kit::Error PXMTableError(int64_t code);

// The client-made errors -1 and -2: their text under "errorUserDefineKey", no localised
// description.
kit::Error PXMClientError(int64_t code);

// Receives the envelope and the error of one reply: (envelope, no error) for status 1,
// (envelope, error 37) for status 37, (null, error) for everything else.
using PXMReplyCompletion =
    std::function<void(std::shared_ptr<PXMServerModel>, std::optional<kit::Error>)>;

// Judges the body of a reply that the HTTP layer accepted (status 200 to 299). A missing body
// and the empty body give error -1; a body that does not decrypt to a JSON array or object
// gives -2; anything else goes through PXMEnvelopeStep. An empty completion is not called.
// The body is decrypted in its own memory: a long reply is not held twice.
void PXMParseReply(std::optional<std::string> body, const PXMReplyCompletion& completion);

// Makes the envelope of a parsed reply object and judges its status. The status must be a
// readable integer: a number with a whole value within 64 bits, or a text of decimal digits
// ("1", "-1"). Any other status (missing, null, a fraction, a number past 64 bits or beyond a
// double, another text, a value that is not an object) makes the reply unreadable: error -2,
// as a reply that does not decrypt, which no caller takes for the server's refusal.
void PXMEnvelopeStep(nlohmann::json object, const PXMReplyCompletion& completion);
