// Signature-update archives and the server's version file. An archive is a real one made by the
// maker's writer, then damaged: its one entry renamed to a path (same length, so the ZIP stays
// consistent and only the name check can refuse it), bytes changed, the tail cut, or the wrong
// password given. A renamed entry or a wrong password must be refused; an untouched archive must
// read back to what was packed; nothing may come back larger than the cap.
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "store/interchange.h"
#include "updates/archive.h"
#include "updates/version_file.h"

using namespace tarvolo;

namespace {

// The writer always packs with this password, and the reader gets it back except for
// WrongPassword.
constexpr std::string_view kPassword = "fuzz-password";
// 1 << 20 is 1048576 bytes. It is passed to the reader and also checked against what the reader
// returns.
constexpr std::size_t kCap = 1 << 20;

// Each as long as "definitions.json".
constexpr std::string_view kHostileNames[] = {"../../etc/passwd",   "/definitions.jso", "C:\\definitions.j",
                                              "Definitions.json",   "definitions/json", "definitions.jso\\",
                                              "..\\..\\..\\yy.json"};

// Pieces of version-file lines and of definitions; subspan(11) leaves the last three, "Add",
// "Modify" and "Delete", as UpdateKind values.
constexpr std::string_view kWords[] = {"#SignatureDB:", "#Message:", "\r\n", "100000", "100001",     "-1",
                                       "0x10",          "007",       " ",    "\t",     "UpdateKind", "Add",
                                       "Modify",        "Delete"};

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A one-row JSON array in which only the name, the file in ExistsList and the UpdateKind vary.
std::string definitions_text(FuzzedDataProvider& data)
{
    nlohmann::json row = {{"ThreadName", "Fuzz." + fuzz::text_piece(data, kWords, 12)},
                          {"TypeName", "TROJAN"},
                          {"RiskLevel", "3"},
                          {"UpdateKind", fuzz::pick(data, std::span(kWords).subspan(11))},
                          {"ExistsList", "[EXISTS_FILE]=%win%\\" + fuzz::text_piece(data, kWords, 12)},
                          {"ActionList", "[FILE_DEL]=%win%\\x.exe"}};
    return fuzz::json_text(nlohmann::json::array({row}));
}

// Zero to three lines, each starting with a word from kWords; with zero lines the text is empty. A
// parsed file must give a newest update number in [0, kMaxUpdateNumber], and a refused file must
// set the error.
void check_version_file(FuzzedDataProvider& data)
{
    std::string text;
    const int lines = data.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < lines; ++i) {
        text += fuzz::pick(data, kWords);
        text += fuzz::text_piece(data, kWords, 16);
        text += data.ConsumeBool() ? "\r\n" : "\n";
    }
    std::string error;
    const auto parsed = updates::parse_version_file(text, &error);
    if (parsed && (parsed->newest < 0 || parsed->newest > updates::kMaxUpdateNumber)) {
        fuzz::fail("a version file gives an update number out of range", text);
    }
    if (!parsed && error.empty()) {
        fuzz::fail("a refused version file says not why", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // This check takes its bytes first; whatever is left of the input drives the archive.
    check_version_file(data);

    const auto file = fuzz::scratch_folder() / "update.zip";
    const bool raw = data.ConsumeIntegralInRange<int>(0, 7) == 7;
    std::string packed;
    // The enumerators must stay in this order: the damage is picked as an integer from 0 to 4 and
    // cast.
    enum class Damage
    {
        None,
        Renamed,
        WrongPassword,
        Bytes,
        Cut,
    } damage = Damage::None;
    // A raw file keeps Damage::None but is left out of the untouched-archive oracle by the !raw
    // test.
    if (raw) {
        fuzz::write_file(file, data.ConsumeRemainingBytesAsString());
    } else {
        packed = definitions_text(data);
        if (const std::string error = updates::write_update_archive(file, packed, kPassword); !error.empty()) {
            fuzz::fail("the writer cannot make an archive", error);
        }
        damage = static_cast<Damage>(data.ConsumeIntegralInRange<int>(0, 4));
        std::string zip = read(file);
        // Every occurrence of the entry name is overwritten in place; since the names are the same
        // length, the archive's size and offsets do not change. The search resumes one byte past
        // each hit.
        if (damage == Damage::Renamed) {
            const std::string_view name = fuzz::pick(data, kHostileNames);
            for (auto at = zip.find(updates::kDefinitionsEntry); at != std::string::npos;
                 at = zip.find(updates::kDefinitionsEntry, at + 1)) {
                zip.replace(at, name.size(), name);
            }
        } else if (damage == Damage::Bytes) {
            // One to four positions are overwritten; a byte may be written with its own value, so
            // the archive can come out unchanged.
            const int changes = data.ConsumeIntegralInRange<int>(1, 4);
            for (int i = 0; i < changes && !zip.empty(); ++i) {
                zip[data.ConsumeIntegralInRange<std::size_t>(0, zip.size() - 1)] = data.ConsumeIntegral<char>();
            }
        } else if (damage == Damage::Cut && !zip.empty()) {
            // Cut to a shorter length, possibly to nothing.
            zip.resize(data.ConsumeIntegralInRange<std::size_t>(0, zip.size() - 1));
        }
        fuzz::write_file(file, zip);
    }

    const auto read_back =
        updates::read_update_archive(file, damage == Damage::WrongPassword ? "not-the-password" : kPassword, kCap);
    // Counted when the archive was read, or refused for something other than not being a readable
    // ZIP.
    fuzz::count_run(read_back.ok() || read_back.error.find("not a readable ZIP archive") == std::string::npos);
    if (read_back.ok() && read_back.definitions_json.size() > kCap) {
        fuzz::fail("an entry larger than the cap was read", std::to_string(read_back.definitions_json.size()));
    }
    // Only a built, undamaged archive must read back, and then exactly to the packed text.
    if (!raw && damage == Damage::None && (!read_back.ok() || read_back.definitions_json != packed)) {
        fuzz::fail("an untouched archive does not read back", read_back.error);
    }
    // Changed bytes and a cut tail may be read or refused; a renamed entry and a wrong password
    // must be refused.
    if ((damage == Damage::Renamed || damage == Damage::WrongPassword) && read_back.ok()) {
        fuzz::fail("a renamed entry or a wrong password was taken", read_back.definitions_json);
    }
    // The definitions parser only gets exercised here; its result is ignored.
    if (read_back.ok()) {
        (void)store::parse_definitions(store::DefinitionSet::SignatureUpdate, read_back.definitions_json);
    }
    return 0;
}
