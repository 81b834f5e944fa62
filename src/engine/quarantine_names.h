#pragma once
// Names that become folder and file names in the quarantine, and the way back.
//
// Computer names, threat names, registry keys and the folders of a remote computer are outside
// input: a threat named "..\..\x" or "CON", or a remote path that climbs with "..", must never
// address anything but its own place below the quarantine root. Every such name is stored as one
// path component in a percent escaping:
//   - "%" itself, "\" "/" ":" "*" "?" "\"" "<" ">" "|", control characters (below 0x20 and 0x7F)
//     and every byte that is not part of valid UTF-8 become "%XX" (two upper-case hex digits);
//   - a last character "." or " " becomes "%2E" / "%20" (Windows would drop it; "." and ".."
//     become "%2E" and ".%2E");
//   - a reserved device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, also with an
//     extension: "con.txt") gets its first character escaped ("%43ON");
//   - the empty name, which no computer or threat has, becomes a lone "%".
// Everything else stays as written, so ordinary names ("PC1", "Bad Thing", "System32") keep their
// own form. Decoding replaces each "%XX" by its byte; since every "%" of a name is escaped, two
// different names never share a stored form (names that differ only in letter case do share a
// folder on a file system that ignores case, as the same computer written twice should).
//
// A name whose stored form would be longer than the console's disk holds in one component is
// stored as a chain of folders: every piece but the last is stored as "%>" and its escaped form,
// and the pieces joined give the name back ("%>" never starts a stored name otherwise).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::engine {

// The stored form of one name (above); never empty, never holds a separator. Long names give a
// long form: store them with quarantine_name_components().
std::string quarantine_escape_name(std::string_view name);
// The name a stored form stands for; nothing when it holds a "%" without two hex digits.
std::optional<std::string> quarantine_unescape_name(std::string_view stored);

// The path components one name is stored as: its stored form, or for a long name the chain of
// pieces, each at most kMaxStoredComponent bytes.
inline constexpr std::size_t kMaxStoredComponent = 200;
std::vector<std::string> quarantine_name_components(std::string_view name);
// The names a list of stored components stands for, the pieces of long names joined; nothing when
// a component does not decode or a chain of pieces does not end.
std::optional<std::vector<std::string>> quarantine_unescape_components(const std::vector<std::string>& stored);

// A name that may be written as one component of a path on a Windows computer: not empty, not
// "." or "..", none of the characters escaped above, no "." or " " at its end, no device name.
bool is_plain_windows_name(std::string_view name);

// The names of a share path below its share ("\\PC1\C$\Windows\.\x\..\bad.dll" -> "Windows",
// "bad.dll"), with "." and ".." resolved as Windows resolves them and trailing dots and blanks of
// each name dropped. Nothing when the path is not "\\computer\share\...", climbs above the share,
// or holds a name that is empty once trimmed. The share itself gives an empty list.
std::optional<std::vector<std::string>> share_relative_names(std::string_view share_path);

} // namespace tarvolo::engine
