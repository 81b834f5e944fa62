#pragma once
// What the export tests share: a store in a temporary program folder with an output folder, an
// RFC 4180 reader, and python3 readers run on an exported file (their answer is the JSON they
// write). Workbooks are read with openpyxl where a python3 has it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "store/store_fixture.h"
#include "support/command_run.h"

namespace tarvolo::review::test {

using Json = nlohmann::json;

inline std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An RFC 4180 reader: quoted fields may hold commas, doubled quotes and line breaks.
inline std::vector<std::vector<std::string>> read_csv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    EXPECT_TRUE(field.empty() && row.empty()) << "the last record does not end with CR LF";
    return rows;
}

using testsupport::shell_quoted;

// The python3 the tests were configured with (TARVOLO_PYTHON), else the one on the path.
inline std::string test_python()
{
    const char* python = std::getenv("TARVOLO_PYTHON");
    return python != nullptr ? python : "python3";
}

// A python3 that can import openpyxl: the configured one, else the system's, where Debian's
// python3-openpyxl installs it when the first python3 on the path is another installation.
inline std::optional<std::string> openpyxl_python()
{
    for (const std::string& python : {test_python(), std::string("/usr/bin/python3")}) {
        const std::string probe = shell_quoted(python) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) {
            return python;
        }
    }
    return std::nullopt;
}

// Appends a row as an older program or another tool may have left it: missing values stay missing
// in every column (the store's own appends write them into text columns as empty texts).
inline void insert_raw(store::Session& session, store::Table table, const std::vector<store::Cell>& values)
{
    const store::TableDef& def = store::table_def(table);
    std::string columns;
    std::string marks;
    for (const store::ColumnDef* column : def.appended_columns()) {
        columns += (columns.empty() ? "" : ", ") + store::quote_identifier(column->name);
        marks += marks.empty() ? "?" : ", ?";
    }
    const auto inserted = session.execute(
        "INSERT INTO " + store::qualified_name(def) + " (" + columns + ") VALUES (" + marks + ")", values);
    ASSERT_TRUE(inserted.ok()) << inserted.status();
}

class ExportFixture : public store::test::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_out = m_home.path() / "out";
        std::filesystem::create_directories(m_out);
    }

    // Runs `script` with `file` and the answer file as its arguments.
    Json read_with_python(const char* script, const std::filesystem::path& file,
                          const std::string& python = test_python())
    {
        const auto script_file = m_home.path() / "reader.py";
        const auto answer = m_home.path() / "answer.json";
        std::filesystem::remove(answer);
        std::ofstream(script_file) << script;
        const std::string command = shell_quoted(python) + " " + shell_quoted(script_file.string()) + " " +
                                    shell_quoted(file.string()) + " " + shell_quoted(answer.string());
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return Json::parse(read_file(answer), nullptr, false);
    }

    // The files left in the output folder, sorted.
    std::vector<std::string> files_left() const
    {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(m_out)) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        return left;
    }

    std::filesystem::path m_out;
};

} // namespace tarvolo::review::test
