// Registration files: the reader's statements applied to in-memory hives, whose text must then read
// back to the same hive (the lab keeps a computer's registry in that text).
#include <map>

#include "fuzz_support.h"
#include "orv/regfile_parser.h"
#include "orv/registry_names.h"
#include "platform/lab/hive.h"
#include "platform/lab/lab_reg_key.h"

using namespace tarvolo;

namespace {

// form % 2 picks the header; the UTF-16 form always uses the second one.
constexpr std::string_view kHeaders[] = {"REGEDIT4", "Windows Registry Editor Version 5.00"};

// True only when each part that split_key_path gives is a storable name; one bad part rejects the
// whole path.
bool storable_path(std::string_view path)
{
    for (const auto part : platform::lab::split_key_path(path)) {
        if (!platform::lab::storable_name(part)) {
            return false;
        }
    }
    return true;
}

// The statements, applied the way the lab's registry would take them.
class HiveSink
{
public:
    // Clearing the key means values that come before the next key statement go to the new root,
    // not to the old root's key.
    void root(platform::RootKey root)
    {
        m_root = root;
        m_key.clear();
    }
    void key(const std::string& path) { m_key = path; }
    // Null when the current key path cannot be stored; otherwise the hive for the current root,
    // created under the root's name on first use.
    platform::lab::Hive* hive()
    {
        if (!storable_path(m_key)) {
            return nullptr;
        }
        auto found = m_hives.find(m_root);
        if (found == m_hives.end()) {
            found = m_hives.emplace(m_root, platform::lab::Hive(orv::OrvGetRootKeyName(m_root))).first;
        }
        return &found->second;
    }
    // The key for the current path, taken from ensure on the current hive, or null when hive()
    // refused.
    platform::lab::HiveKey* current()
    {
        platform::lab::Hive* h = hive();
        return h == nullptr ? nullptr : &h->ensure(m_key);
    }
    // Acts only when both the current key path (checked by hive()) and the path to delete are
    // storable.
    void remove(const std::string& path)
    {
        if (platform::lab::Hive* h = hive(); h != nullptr && storable_path(path)) {
            h->remove(path);
        }
    }
    // Values with a name that cannot be stored are dropped silently, so the hive never holds a
    // name its text cannot carry.
    void set(const std::string& name, std::uint32_t type, std::vector<std::uint8_t> bytes)
    {
        if (!platform::lab::storable_name(name)) {
            return;
        }
        if (platform::lab::HiveKey* k = current()) {
            k->set_value(name, type, std::move(bytes));
        }
    }
    // Unlike set, the name is not checked here.
    void erase(const std::string& name)
    {
        if (platform::lab::HiveKey* k = current()) {
            k->remove_value(name);
        }
    }
    const std::map<platform::RootKey, platform::lab::Hive>& hives() const { return m_hives; }

private:
    // LocalMachine until the parser reports a root.
    platform::RootKey m_root = platform::RootKey::LocalMachine;
    std::string m_key;
    // One hive per root touched; std::map keeps them in root order.
    std::map<platform::RootKey, platform::lab::Hive> m_hives;
};

// The lab's own round trip: text written from the hive must parse, and written again must give the
// same text.
void check_round_trip(const platform::lab::Hive& hive)
{
    const std::string text = hive.to_text();
    platform::lab::Hive again(hive.root_name());
    std::vector<platform::lab::Diagnostic> diags;
    if (!platform::lab::Hive::parse(text, "written.reg", again, diags)) {
        fuzz::fail("a hive's own text does not read back", diags.empty() ? text : diags.front().text() + "\n" + text);
    }
    if (again.to_text() != text) {
        fuzz::fail("a hive's text reads back to another hive", text + "\n----\n" + again.to_text());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // Forms 0 to 5 get a header (CRLF below 4, LF from 4), 6 gets none, and 7 becomes UTF-16.
    // Example: 3 gives the second header with CRLF, 4 the first with LF.
    const int form = data.ConsumeIntegralInRange<int>(0, 7);
    std::string text;
    if (form <= 5) {
        text = std::string(kHeaders[form % 2]) + (form < 4 ? "\r\n" : "\n");
    }
    std::string body = data.ConsumeRemainingBytesAsString();
    if (form == 7) {
        // UTF-16 with a byte-order mark: the header and the body's bytes widened.
        std::string wide = "\xFF\xFE";
        // Each byte becomes one code unit with a zero high byte, so 'W' becomes 'W','\0' and bytes
        // from 0x80 become code units 0x0080 to 0x00FF.
        for (const char c : std::string(kHeaders[1]) + "\r\n" + body) {
            wide += c;
            wide += '\0';
        }
        text = wide;
    } else {
        text += body;
    }

    orv::TOrvRegFileParser parser("fuzz.reg");
    // After a bad line the parser keeps going, so the statements that follow it still reach the
    // sink.
    parser.SetContinueOnError(true);
    HiveSink sink;
    parser.SetOnRootChanged([&](platform::RootKey root) { sink.root(root); });
    parser.SetOnKeyChanged([&](const std::string& key) { sink.key(key); });
    parser.SetOnDeleteKey([&](const std::string& key) { sink.remove(key); });
    parser.SetOnDwordValue([&](const std::string& name, std::uint32_t value) {
        // The DWORD is stored as type 4 in little-endian order: 0x01020304 becomes bytes 04 03 02
        // 01.
        sink.set(name, 4,
                 {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    });
    parser.SetOnStringValue([&](const std::string& name, const std::string& value) {
        // A null is added before conversion, so the stored UTF-16LE data ends in a zero code unit.
        sink.set(name, 1, platform::utf8_to_utf16le(value + std::string(1, '\0')));
    });
    parser.SetOnDeleteValue([&](const std::string& name) { sink.erase(name); });
    // Binary values keep the type the parser reports; the leading bool is not used.
    parser.SetOnBinaryValue([&](bool, const std::string& name, const std::vector<std::uint8_t>& value,
                                std::uint32_t type) { sink.set(name, type, value); });
    parser.ExecuteContent(text);
    // Counted when the parser reports a nonzero format version.
    fuzz::count_run(parser.FormatVersion() != 0);
    // Each hive that any statement touched is checked; a run that touches none checks nothing.
    for (const auto& [root, hive] : sink.hives()) {
        check_round_trip(hive);
    }
    return 0;
}
