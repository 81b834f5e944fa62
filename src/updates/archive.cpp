/*
 * Reads and writes update archives through libzip. Reading opens the ZIP read-only with
 * consistency checks, then refuses it unless it holds one entry named exactly kDefinitionsEntry
 * that is no link and whose declared and actual unpacked size stay within the cap. It then streams
 * the entry into memory. Writing builds a fresh archive with that one entry, encrypted with
 * AES-256 when a password is given.
 */
#include "updates/archive.h"

#include <memory>
#include <string>

#include <sys/stat.h>
#include <zip.h>

namespace tarvolo::updates {

namespace {

// Discarding closes the archive without writing changes back.
struct ZipDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

ArchiveRead refused(std::string text)
{
    return {{}, "the update archive is refused: " + std::move(text)};
}

// Unix archivers keep the file mode in the upper 16 bits of the external attributes; other origins
// are never treated as links.
bool is_link(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) {
        return true; // unreadable attributes: treat as the worst case
    }
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

} // namespace

ArchiveRead read_update_archive(const std::filesystem::path& path, std::string_view password,
                                std::size_t max_entry_bytes)
{
    int error_code = 0;
    // ZIP_CHECKCONS has libzip run its consistency checks on the archive as it opens.
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error_code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        ArchiveRead out = refused(std::string("not a readable ZIP archive (") + zip_error_strerror(&error) + ")");
        zip_error_fini(&error);
        return out;
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    // An entry count of -1, returned on error, is refused here as well.
    if (entries != 1) {
        return refused("it must hold exactly one entry, \"" + std::string(kDefinitionsEntry) + "\", not " +
                       std::to_string(entries));
    }
    // The raw name is compared byte for byte, so any path, folder or other spelling fails the
    // match.
    const char* raw_name = zip_get_name(archive.get(), 0, ZIP_FL_ENC_RAW);
    const std::string name = raw_name ? raw_name : "";
    if (name != kDefinitionsEntry) {
        return refused("unexpected entry \"" + name + "\" (only \"" + std::string(kDefinitionsEntry) + "\" is taken)");
    }
    if (is_link(archive.get(), 0)) {
        return refused("the entry \"" + name + "\" is a link");
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), 0, 0, &stat) != 0) {
        return refused("cannot read the entry's header");
    }
    // The declared size is checked first to refuse early; when it is absent, only the check while
    // reading applies.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > max_entry_bytes) {
        return refused("the entry would expand to " + std::to_string(stat.size) + " bytes, more than the limit of " +
                       std::to_string(max_entry_bytes));
    }
    const std::string pass(password);
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index_encrypted(archive.get(), 0, 0, pass.c_str()));
    if (!file) {
        return refused(std::string("cannot open the entry (") + zip_strerror(archive.get()) + ")");
    }
    ArchiveRead out;
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof(buffer));
        if (got < 0) {
            return refused(std::string("cannot unpack the entry (") + zip_file_strerror(file.get()) + ")");
        }
        if (got == 0) {
            break;
        }
        // The header's size is the sender's claim; the bytes actually produced are what counts.
        if (out.definitions_json.size() + static_cast<std::size_t>(got) > max_entry_bytes) {
            return refused("the entry expands beyond the limit of " + std::to_string(max_entry_bytes) + " bytes");
        }
        out.definitions_json.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

std::string write_update_archive(const std::filesystem::path& path, std::string_view definitions_json,
                                 std::string_view password)
{
    int error_code = 0;
    // ZIP_TRUNCATE replaces any existing file at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
    if (!archive) {
        return "cannot create " + path.string();
    }
    // With freep 0 the buffer is not copied or freed, so definitions_json must stay alive until
    // zip_close, which it does here.
    zip_source_t* source = zip_source_buffer(archive, definitions_json.data(), definitions_json.size(), 0);
    const std::string pass(password);
    zip_int64_t index =
        source ? zip_file_add(archive, std::string(kDefinitionsEntry).c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        // The source is freed here only when adding failed; on success the archive owns it.
        if (source) {
            zip_source_free(source);
        }
        std::string error = zip_strerror(archive);
        zip_discard(archive);
        return "cannot add the entry: " + error;
    }
    // An empty password leaves the entry unencrypted.
    if (!pass.empty() &&
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, pass.c_str()) != 0) {
        std::string error = zip_strerror(archive);
        zip_discard(archive);
        return "cannot encrypt the entry: " + error;
    }
    // The archive is written at zip_close; on failure it stays open, so it is discarded to release
    // it.
    if (zip_close(archive) != 0) {
        std::string error = zip_strerror(archive);
        zip_discard(archive);
        return "cannot write " + path.string() + ": " + error;
    }
    return {};
}

} // namespace tarvolo::updates
