// tarvolo-updates: makes and checks signed signature updates.
//   keygen --private FILE --public FILE
//   pack --from defs.json --number N --out SERVERDIR --key PRIVATE [--message TEXT] [--ftp]
//   verify FILE --key HEX|--keys FILE
//   release --version V --where ADDRESS --out SERVERDIR --key PRIVATE [--ftp]

#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include <CLI/CLI.hpp>

#include "engine/script_lint.h"
#include "settings/options.h"
#include "store/definition_entry.h"
#include "store/interchange.h"
#include "store/store_files.h"
#include "updates/app_update.h"
#include "updates/archive.h"
#include "updates/signature.h"
#include "updates/signature_updates.h"
#include "updates/transfer.h"
#include "updates/version_file.h"

namespace fs = std::filesystem;
using namespace tarvolo;

namespace {

// The file is read in binary mode, so the bytes used for signing and verifying are exactly those
// on disk. The result is nullopt only when the file cannot be opened.
std::optional<std::string> slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string default_archive_password()
{
    return settings::Options::defaults().SignatureUpdatesSettings.ArchivePassword.reveal();
}

// The private key goes through write_private_file, and a failure there ends with exit code 1.
int keygen(const std::string& private_file, const std::string& public_file)
{
    const auto pair = updates::generate_key_pair();
    if (!pair) {
        std::cerr << "cannot make a key pair\n";
        return 1;
    }
    if (auto status = store::write_private_file(private_file, pair->private_hex + "\n"); !status.ok()) {
        std::cerr << status.message() << "\n";
        return 1;
    }
    // The public key write is not checked. The key is also printed, so it can still be copied from
    // the console.
    std::ofstream(public_file) << pair->public_hex << "\n";
    std::cout << "public key: " << pair->public_hex << "\n";
    return 0;
}

// Exit code 2 means a bad argument and 1 means any other failure. The archive, its signature and
// the version file are written only after the definitions pass every check.
int pack(const std::string& from, std::int64_t number, const fs::path& out, const std::string& key_file,
         const std::string& message, bool ftp, const std::string& password)
{
    if (number < 1 || number > updates::kMaxUpdateNumber) {
        std::cerr << "the update number must be 1 to " << updates::kMaxUpdateNumber << "\n";
        return 2;
    }
    const auto json = slurp(from);
    const auto key = slurp(key_file);
    // Both files are read before either is checked. The message names the definitions file when
    // both are missing.
    if (!json || !key) {
        std::cerr << "cannot read " << (!json ? from : key_file) << "\n";
        return 1;
    }
    const auto parsed = store::parse_definitions(store::DefinitionSet::SignatureUpdate, *json);
    store::ImportReport report;
    report.source = from;
    report.error = parsed.error;
    report.problems = parsed.problems;
    // check_definitions runs only on JSON that parsed. Otherwise the report carries just the parse
    // error and its problems.
    if (parsed.ok()) {
        store::check_definitions(parsed.definitions, engine::definition_checker(), report);
    }
    if (!report.ok()) {
        std::cerr << report.summary() << "\n";
        return 1;
    }
    // In the normal layout the version file sits in out/autoupdate/tarvolo/v3 and the archives sit
    // in its "signatures" subfolder. With --ftp, everything is written straight into `out`.
    const fs::path base = ftp ? out : out / "autoupdate" / "tarvolo" / "v3";
    const fs::path archives = ftp ? base : base / "signatures";
    std::error_code ec;
    fs::create_directories(archives, ec);
    const fs::path archive = archives / updates::archive_name(number);
    if (auto error = updates::write_update_archive(archive, *json, password); !error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    // The archive is read back from disk, so the signature covers exactly the bytes that
    // write_update_archive left there.
    const auto bytes = slurp(archive);
    const auto signature =
        bytes ? updates::sign(*key, std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()))
              : std::nullopt;
    if (!signature) {
        std::cerr << "cannot sign with the key in " << key_file << "\n";
        return 1;
    }
    std::ofstream(archive.string() + std::string(updates::kSignatureSuffix)) << *signature << "\n";
    const fs::path version_file = base / updates::kVersionFileName;
    // The newest number never goes down. If the old file says 12 and update 7 is packed again, the
    // file keeps 12. An unreadable or unparseable old file is ignored.
    std::int64_t newest = number;
    if (const auto old = slurp(version_file)) {
        if (const auto parsed_version = updates::parse_version_file(*old)) {
            newest = std::max(newest, parsed_version->newest);
        }
    }
    // The message is replaced on every pack. "\r\n" endings are used, and the parser strips the
    // '\r'.
    std::ofstream(version_file) << "#SignatureDB: " << newest << "\r\n#Message: " << message << "\r\n";
    std::cout << "packed " << parsed.definitions.size() << " definitions as update " << number << " into "
              << archive.string() << "\n";
    return 0;
}

// Builds a two-line manifest, checks it, signs its exact bytes, and writes the manifest and its
// signature to the server folder.
int release(const std::string& version, const std::string& where, const fs::path& out, const std::string& key_file,
            bool ftp)
{
    const auto key = slurp(key_file);
    const std::string text = "#Version: " + version + "\r\n#Where: " + where + "\r\n";
    // The text is checked by parsing it back. CR or LF in the address is refused, because such
    // characters would add lines to the signed manifest.
    if (!updates::parse_release_manifest(text) || where.find_first_of("\r\n") != std::string::npos) {
        std::cerr << "the version must be dotted whole numbers (4.11.0) and the address one line\n";
        return 2;
    }
    const auto signature =
        key ? updates::sign(*key, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
            : std::nullopt;
    if (!signature) {
        std::cerr << "cannot sign with the key in " << key_file << "\n";
        return 1;
    }
    const fs::path base = ftp ? out : out / "autoupdate" / "tarvolo" / "v3";
    std::error_code ec;
    fs::create_directories(base, ec);
    // Binary mode keeps "\r\n" exactly as signed. Text mode on Windows would turn each "\n" into
    // "\r\n" and break the signature.
    std::ofstream(base / updates::kReleaseManifestName, std::ios::binary) << text;
    std::ofstream(base / (std::string(updates::kReleaseManifestName) + std::string(updates::kSignatureSuffix)))
        << *signature << "\n";
    std::cout << "published version " << version << "\n";
    return 0;
}

// Checks three things in order: the signature against the given keys, then that the archive opens
// with the password, then that its definitions parse. The first failure gives exit code 1.
int verify_file(const fs::path& archive, const std::string& key_hex, const std::string& keys_file,
                const std::string& password)
{
    std::vector<std::string> keys = updates::parse_keys(key_hex);
    // An unreadable keys file adds no keys rather than failing. With no usable key at all, verify
    // then rejects the signature.
    if (!keys_file.empty()) {
        const auto text = slurp(keys_file);
        const auto more = updates::parse_keys(text.value_or(""));
        keys.insert(keys.end(), more.begin(), more.end());
    }
    const auto bytes = slurp(archive);
    const auto signature = slurp(archive.string() + std::string(updates::kSignatureSuffix));
    if (!bytes || !signature) {
        std::cerr << archive.string() << ": the archive or its signature cannot be read\n";
        return 1;
    }
    if (!updates::verify(keys, std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()),
                         *signature)) {
        std::cerr << archive.string() << ": the signature is not valid for the given keys\n";
        return 1;
    }
    // The archive is opened only after its signature has matched one of the listed keys.
    const auto read = updates::read_update_archive(archive, password);
    if (!read.ok()) {
        std::cerr << archive.string() << ": " << read.error << "\n";
        return 1;
    }
    const auto parsed = store::parse_definitions(store::DefinitionSet::SignatureUpdate, read.definitions_json);
    if (!parsed.ok()) {
        std::cerr << archive.string() << ": the definitions are not valid\n";
        return 1;
    }
    std::cout << archive.string() << ": signature good, " << parsed.definitions.size() << " definitions\n";
    return 0;
}

} // namespace

// Exactly one subcommand runs. Its callback runs inside app.parse and leaves its exit code in
// `code`.
int main(int argc, char** argv)
{
    CLI::App app{"tarvolo-updates: makes and checks signed signature updates"};
    app.require_subcommand(1);
    int code = 0;

    std::string private_file;
    std::string public_file;
    auto* keygen_command = app.add_subcommand("keygen", "make an Ed25519 key pair for signing updates");
    keygen_command->add_option("--private", private_file, "file for the private key (kept owner-only)")->required();
    keygen_command->add_option("--public", public_file, "file for the public key")->required();
    keygen_command->callback([&] { code = keygen(private_file, public_file); });

    std::string from;
    std::int64_t number = 0;
    std::string out;
    std::string key_file;
    std::string message;
    // Several variables are shared between subcommands. This is fine because only one subcommand
    // runs, so pack and verify both start from the settings' default password.
    std::string password = default_archive_password();
    bool ftp = false;
    auto* pack_command = app.add_subcommand("pack", "pack, sign and publish update N in a server folder");
    pack_command->add_option("--from", from, "the update's definitions (JSON with UpdateKind)")->required();
    pack_command->add_option("--number", number, "the update number")->required();
    pack_command->add_option("--out", out, "the server folder")->required();
    pack_command->add_option("--key", key_file, "the private key file")->required();
    pack_command->add_option("--message", message, "the version file's #Message: line");
    pack_command->add_option("--password", password, "the archive password (default: the settings' default)");
    pack_command->add_flag("--ftp", ftp, "the FTP layout: every file in the server folder itself");
    pack_command->callback([&] { code = pack(from, number, out, key_file, message, ftp, password); });

    std::string archive;
    std::string key_hex;
    std::string keys_file;
    auto* verify_command = app.add_subcommand("verify", "check an archive's signature and contents");
    verify_command->add_option("file", archive, "the archive (its .sig beside it)")->required();
    verify_command->add_option("--key", key_hex, "a trusted public key (hex)");
    verify_command->add_option("--keys", keys_file, "a file of trusted public keys");
    verify_command->add_option("--password", password, "the archive password");
    verify_command->callback([&] { code = verify_file(archive, key_hex, keys_file, password); });

    std::string version;
    std::string where;
    auto* release_command = app.add_subcommand("release", "publish a signed release manifest (new program version)");
    release_command->add_option("--version", version, "the new program version")->required();
    release_command->add_option("--where", where, "where administrators get it")->required();
    release_command->add_option("--out", out, "the server folder")->required();
    release_command->add_option("--key", key_file, "the private key file")->required();
    release_command->add_flag("--ftp", ftp, "the FTP layout");
    release_command->callback([&] { code = release(version, where, out, key_file, ftp); });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints help or the parse error. Help returns 0, and any other parse error
        // becomes exit code 2.
        return app.exit(error) == 0 ? 0 : 2;
    }
    return code;
}
