#include "support/regedit_export.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/regfile_syntax.h"
#include "platform/text.h"

namespace tarvolo::test {

namespace {

namespace rf = platform::regfile;

std::vector<std::uint8_t> wide(const std::string& text)
{
    auto bytes = platform::utf8_to_utf16le(text);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<std::uint8_t> le(std::uint64_t value, std::size_t size)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return out;
}

class Writer
{
public:
    explicit Writer(std::uint32_t seed) : m_random(seed) {}

    std::string run(std::size_t keys)
    {
        m_out = std::string(rf::kHeader5) + "\r\n\r\n";
        m_out.reserve(keys * 230);
        section(std::string(kExportRoot));
        end_section();
        std::size_t written = 1;
        // Windows' editor writes sub-keys sorted by name: Vendor1 before Vendor10 before Vendor2.
        for (const std::size_t v : name_order(keys)) {
            if (written >= keys) {
                break;
            }
            const std::string vendor = std::string(kExportRoot) + "\\Vendor" + std::to_string(v);
            section(vendor);
            end_section();
            ++written;
            for (const std::size_t p : name_order(12)) {
                if (written >= keys) {
                    break;
                }
                const std::string product = vendor + "\\Product " + std::to_string(p);
                section(product);
                product_values(v, p);
                ++written;
                for (std::size_t s = 0; s < 3 && written < keys; ++s) {
                    section(product + "\\" + kSubkeys[s]);
                    sub_values(s);
                    ++written;
                }
            }
        }
        return m_out;
    }

private:
    static constexpr const char* kSubkeys[] = {"InprocServer32", "Parameters", "Settings"};

    // 0 .. count-1 in the order of their decimal names.
    static std::vector<std::size_t> name_order(std::size_t count)
    {
        std::vector<std::size_t> out(count);
        std::iota(out.begin(), out.end(), std::size_t{0});
        std::sort(out.begin(), out.end(),
                  [](std::size_t a, std::size_t b) { return std::to_string(a) < std::to_string(b); });
        return out;
    }

    std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_random); }

    void section(const std::string& path) { m_out += "[" + path + "]\r\n"; }
    void end_section() { m_out += "\r\n"; }

    void value(const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data)
    {
        rf::append_value(m_out, name, type, data);
    }

    void product_values(std::size_t v, std::size_t p)
    {
        const std::string id = std::to_string(v) + "." + std::to_string(p);
        value("", 1, wide("Product " + id));
        value("InstallDir", 1, wide("C:\\Program Files\\Vendor" + std::to_string(v) + "\\Product " + id + "\\"));
        value("Version", 4, le(0x00010000u + pick(50000), 4));
        value("Path", 2, wide("%ProgramFiles%\\Vendor" + std::to_string(v) + "\\bin;%SystemRoot%\\system32"));
        switch (pick(6)) {
        case 0:
            value("\\DosDevices\\" + std::string(1, static_cast<char>('C' + p % 20)) + ":", 3,
                  le(0x1234567890abcdefull + v, 12));
            break;
        case 1:
            value("Say \"hi\"", 1, wide("quoted \"text\" and a path C:\\x"));
            break;
        case 2:
            value("Languages", 7, [&] {
                auto bytes = platform::utf8_to_utf16le(std::string("en-US") + '\0' + "de-DE" + '\0' + "日本語" + '\0');
                bytes.push_back(0);
                bytes.push_back(0);
                return bytes;
            }());
            break;
        case 3:
            value("InstallTime", 11, le(0x01d7000000000000ull + v * 1000 + p, 8));
            break;
        case 4:
            value("Blob", 0xffff0011u, le(pick(1u << 30), 4));
            break;
        default:
            value("Café", 1, wide("Grüße"));
            break;
        }
        end_section();
    }

    void sub_values(std::size_t s)
    {
        switch (s) {
        case 0:
            value("", 2, wide("%SystemRoot%\\System32\\component" + std::to_string(pick(1000)) + ".dll"));
            value("ThreadingModel", 1, wide("Apartment"));
            break;
        case 1: {
            std::vector<std::uint8_t> blob(40 + pick(100));
            for (auto& b : blob) {
                b = static_cast<std::uint8_t>(pick(256));
            }
            value("State", 3, blob);
            value("Empty", 3, {});
            value("Odd", 4, le(7, 3)); // a dword of the wrong size: hex(4)
            break;
        }
        default:
            value("ServiceDll", 2, wide("%SystemRoot%\\system32\\svc.dll"));
            value("Lines", 1, wide("first\r\nsecond"));
            value("None", 0, {});
            break;
        }
        end_section();
    }

    std::mt19937 m_random;
    std::string m_out;
};

} // namespace

std::string make_regedit_export(std::size_t keys, std::uint32_t seed)
{
    return Writer(seed).run(keys);
}

std::string as_utf16_file(const std::string& text)
{
    const auto bytes = rf::encode_utf16le_with_mark(text);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace tarvolo::test
