#include "orv_test_support.h"

#include <fstream>
#include <iterator>

#include "orv/last_error.h"
#include "orv/log.h"
#include "platform/text.h"

namespace tarvolo::orv::test {

OrvLabTest::OrvLabTest() : m_builder(m_dir.path() / "lab")
{
    OrvSetLogFileName(m_dir.path() / "orv.Log");
    OrvSetCommandLine({});
    OrvClearLastError();
}

OrvLabTest::~OrvLabTest()
{
    m_scope.reset();
    OrvSetLogFileName({});
}

platform::lab::LabPlatform& OrvLabTest::open()
{
    m_lab = m_builder.open();
    if (!m_lab) {
        throw std::runtime_error("the test lab did not open");
    }
    m_scope.emplace(m_lab);
    return *m_lab;
}

std::string OrvLabTest::file(const std::string& name) const
{
    return (m_dir.path() / name).string();
}

std::unique_ptr<platform::RegKey> open_key(const std::string& host, platform::RootKey root, const std::string& path,
                                           bool create)
{
    std::unique_ptr<platform::RegKey> base;
    if (platform::current().registry().connect(host, root, base) != platform::err::Success) {
        return nullptr;
    }
    std::unique_ptr<platform::RegKey> key;
    const platform::Error e = create ? base->create(path, platform::reg::KeyAllAccess, key)
                                     : base->open(path, platform::reg::KeyAllAccess, key);
    return e == platform::err::Success ? std::move(key) : nullptr;
}

void set_value(const std::string& host, platform::RootKey root, const std::string& path, const std::string& name,
               std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    auto key = open_key(host, root, path, true);
    ASSERT_NE(key, nullptr) << path;
    ASSERT_EQ(key->set_value(name, type, data), platform::err::Success) << path << "\\" << name;
}

std::optional<platform::RegValue> get_value(const std::string& host, platform::RootKey root, const std::string& path,
                                            const std::string& name)
{
    auto key = open_key(host, root, path);
    platform::RegValue value;
    if (!key || key->query_value(name, value) != platform::err::Success) {
        return std::nullopt;
    }
    return value;
}

bool key_exists(const std::string& host, platform::RootKey root, const std::string& path)
{
    return open_key(host, root, path) != nullptr;
}

std::string read_native(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_reg_text(const std::string& path)
{
    const std::string raw = read_native(path);
    if (!raw.starts_with("\xFF\xFE")) {
        return "no byte-order mark: " + raw;
    }
    return platform::utf16le_to_utf8(reinterpret_cast<const std::uint8_t*>(raw.data()) + 2, raw.size() - 2);
}

void write_native(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace tarvolo::orv::test
