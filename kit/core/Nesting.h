#pragma once

namespace kit {

// How deep arrays and dictionaries (JSON objects) may nest in anything kit parses, converts or
// writes: JSON texts and values, property lists, keyed archives. "[]" is one level, "[[]]" two,
// a number or a text none.
//
// Parsing, converting, copying, comparing and writing such values recurse once per level, on
// whatever thread runs them (the HTTP client's, a cache's worker, the main thread), so a reply
// nested some ten thousand levels deep would overflow the stack. Real data nests a handful of
// levels (a reply's envelope, a list, a record, a record's sub-list: under ten). 512 levels
// keep every one of those recursions inside the stack our threads get (8 MB here) with room to
// spare: even the sanitizer build, whose frames are the largest (a few kB a level), runs each
// of them at the limit within 4 MB, and an optimised build in a fraction of that. A reply of
// 30,000 levels would need tens of MB. Anything deeper than the limit is malformed: a
// parse gives "not JSON" / "not a property list", a conversion or a write fails, as for any
// other bad input.
inline constexpr int kMaxNestingDepth = 512;

}  // namespace kit
