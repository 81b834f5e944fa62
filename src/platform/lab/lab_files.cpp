// The lab's file port: each call finds what its path names (a remote host's share, a drive of
// the console, a native path), pays for the operation on a remote host, and hands the work to
// that host's drives or to the native file system. Copies and moves may cross between kinds.

#include "platform/lab/host_files_impl.h"
#include "platform/lab/host_registry.h"
#include "platform/lab/lab_file_paths.h"
#include "platform/lab/lab_ports.h"
#include "platform/lab/native_files.h"
#include "platform/text.h"
#include "platform/version_resource.h"

namespace tarvolo::platform::lab {

namespace {

constexpr std::uint32_t kNoSignature = 0x800B0100u;

struct Target
{
    PathKind kind = PathKind::Native;
    LabHost* host = nullptr;
    LabHost::Hold hold; // for the call
    HostFiles::Impl* files = nullptr;
    LocalPath local;
    std::string native;
    bool bad_share = false; // a share that is no drive's administrative share

    bool is_native() const { return kind == PathKind::Native; }
    bool remote() const { return kind == PathKind::Share; }
    LabHost* charged() const { return remote() ? host : nullptr; }
    bool same_host(const Target& other) const { return !is_native() && !other.is_native() && host == other.host; }
};

// A missing drive folder reads as a missing share through UNC, as a missing path otherwise.
Error finish(const Target& target, Error e)
{
    if (e == HostFiles::Impl::kNoDrive) {
        return target.remote() ? err::BadNetName : err::PathNotFound;
    }
    return e;
}

Error locate(LabModel& model, std::string_view path, bool pattern, Target& out)
{
    ParsedPath parsed;
    if (const Error e = parse_path(path, pattern, parsed); e != err::Success) {
        return e;
    }
    out.kind = parsed.kind;
    switch (parsed.kind) {
    case PathKind::Native:
        out.native = std::move(parsed.native);
        return err::Success;
    case PathKind::Drive:
        out.host = model.console();
        if (out.host == nullptr) {
            return err::PathNotFound;
        }
        out.hold = LabHost::Hold(out.host);
        break;
    case PathKind::Share:
        out.host = model.find_host(parsed.host);
        if (out.host == nullptr) {
            return err::BadNetPath;
        }
        out.hold = LabHost::Hold(out.host);
        if (iequals(parsed.share, "ADMIN$")) {
            // ADMIN$ shares the Windows folder.
            LocalPath windows;
            if (parse_local_path(out.host->registry_state().system_root(), windows)) {
                for (std::size_t i = 0; i < parsed.local.names.size(); ++i) {
                    windows.names.push_back(parsed.local.names[i]);
                    windows.lower.push_back(parsed.local.lower[i]);
                }
                parsed.local = std::move(windows);
            }
        }
        out.bad_share = parsed.local.drive == 0;
        break;
    }
    out.files = &out.host->file_state().impl();
    out.local = std::move(parsed.local);
    return err::Success;
}

// Pays for one operation through a share; the console's own drives and native paths are free.
Error enter(Target& target, OpKind kind)
{
    if (!target.remote()) {
        return err::Success;
    }
    if (const Error e = target.files->connect_share(kind); e != err::Success) {
        return e;
    }
    return target.bad_share ? err::BadNetName : err::Success;
}

Error prepare(LabModel& model, std::string_view path, bool pattern, OpKind kind, Target& out)
{
    if (const Error e = locate(model, path, pattern, out); e != err::Success) {
        return e;
    }
    return enter(out, kind);
}

void note_folder(const Target& target, const LocalPath& folder)
{
    if (target.remote()) {
        target.host->note_place(PlaceKind::Folder, folder.key());
    }
}

Error open_source(Target& source, CopySource& out)
{
    if (source.is_native()) {
        return native::open_source(source.native, out);
    }
    return finish(source, source.files->open_source(source.local, out));
}

Error copy_in(Target& target, CopySource& source, bool fail_if_exists)
{
    if (target.is_native()) {
        return native::copy_in(target.native, source, fail_if_exists);
    }
    return finish(target, target.files->copy_in(target.local, source, fail_if_exists));
}

// The source's bytes cross the wire when the copy is not made inside one computer.
Error charge_transfer(const Target& source, const Target& target, const CopySource& data)
{
    if (source.same_host(target) || !source.remote()) {
        return err::Success;
    }
    return charge_times(source.host, OpKind::FileRead, blocks_64k(data.st.size));
}

std::string without_trailing_dots(std::string name)
{
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

} // namespace

Error LabFiles::find(std::string_view pattern, std::vector<FileInfo>& out)
{
    out.clear();
    Target target;
    if (const Error e = prepare(m_model, pattern, true, OpKind::FileSearch, target); e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::find(target.native, out);
    }
    if (target.local.is_root()) {
        return err::FileNotFound;
    }
    const LocalPath folder = target.local.parent();
    note_folder(target, folder);
    const std::string& last = target.local.names.back();
    if (!has_wildcards(last)) {
        // A plain name finds that one entry, looked up like any other path.
        const std::string name = without_trailing_dots(last);
        if (name.empty()) {
            return err::FileNotFound;
        }
        FileInfo info;
        if (const Error e = target.files->stat(folder.child(name), info); e != err::Success) {
            return finish(target, e);
        }
        out.push_back(std::move(info));
        return err::Success;
    }
    return finish(target, target.files->find(folder, FilePattern(last), out));
}

Error LabFiles::stat(std::string_view path, FileInfo& info)
{
    Target target;
    if (const Error e = prepare(m_model, path, false, OpKind::FileStat, target); e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::stat(target.native, info);
    }
    if (!target.local.is_root()) {
        note_folder(target, target.local.parent());
    }
    return finish(target, target.files->stat(target.local, info));
}

Error LabFiles::set_attributes(std::string_view path, std::uint32_t attributes)
{
    Target target;
    if (const Error e = prepare(m_model, path, false, OpKind::FileStat, target); e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::set_attributes(target.native, attributes);
    }
    return finish(target, target.files->set_attributes(target.local, attributes));
}

Error LabFiles::open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode,
                     Disposition disposition, std::unique_ptr<FileHandle>& out)
{
    out.reset();
    const bool changes = access_writes(desired_access) || disposition != Disposition::OpenExisting;
    Target target;
    if (const Error e = prepare(m_model, path, false, changes ? OpKind::FileWrite : OpKind::FileRead, target);
        e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::open(target.native, desired_access, disposition, out);
    }
    return finish(target,
                  target.files->open(target.local, desired_access, share_mode, disposition, target.charged(), out));
}

Error LabFiles::copy_file(std::string_view source, std::string_view target, bool fail_if_exists)
{
    Target from;
    Target to;
    if (const Error e = locate(m_model, source, false, from); e != err::Success) {
        return e;
    }
    if (const Error e = locate(m_model, target, false, to); e != err::Success) {
        return e;
    }
    // A copy inside one computer runs there; otherwise the source is read and the target written.
    if (!from.same_host(to)) {
        if (const Error e = enter(from, OpKind::FileRead); e != err::Success) {
            return e;
        }
    }
    CopySource data;
    if (const Error e = open_source(from, data); e != err::Success) {
        return e;
    }
    if (const Error e = enter(to, OpKind::FileWrite); e != err::Success) {
        return e;
    }
    if (const Error e = charge_transfer(from, to, data); e != err::Success) {
        return e;
    }
    return copy_in(to, data, fail_if_exists);
}

Error LabFiles::move_file(std::string_view source, std::string_view target)
{
    Target from;
    Target to;
    if (const Error e = locate(m_model, source, false, from); e != err::Success) {
        return e;
    }
    if (const Error e = locate(m_model, target, false, to); e != err::Success) {
        return e;
    }
    if (from.same_host(to)) {
        if (const Error e = enter(from, OpKind::FileWrite); e != err::Success) {
            return e;
        }
        if (to.remote() && to.bad_share) {
            return err::BadNetName;
        }
        const Error e = from.files->move_within(from.local, to.local);
        // A missing drive belongs to whichever side named it.
        return e == HostFiles::Impl::kNoDrive ? finish(from.remote() ? from : to, e) : e;
    }
    if (from.is_native() && to.is_native()) {
        return native::move_within(from.native, to.native);
    }
    // Between computers (or this machine and a lab host): copy, then delete the source.
    if (const Error e = enter(from, OpKind::FileWrite); e != err::Success) {
        return e;
    }
    bool is_dir = false;
    const Error movable = from.is_native() ? native::check_movable(from.native, is_dir)
                                           : finish(from, from.files->check_movable(from.local, is_dir));
    if (movable != err::Success) {
        return movable;
    }
    if (is_dir) {
        return err::NotSupported;
    }
    CopySource data;
    if (const Error e = open_source(from, data); e != err::Success) {
        return e;
    }
    if (const Error e = enter(to, OpKind::FileWrite); e != err::Success) {
        return e;
    }
    if (const Error e = charge_transfer(from, to, data); e != err::Success) {
        return e;
    }
    if (const Error e = copy_in(to, data, true); e != err::Success) {
        return e == err::FileExists ? err::AlreadyExists : e;
    }
    data.fd = UniqueFd();
    if (from.is_native()) {
        return native::delete_file(from.native, true);
    }
    return finish(from, from.files->delete_file(from.local, true));
}

Error LabFiles::delete_file(std::string_view path)
{
    Target target;
    if (const Error e = prepare(m_model, path, false, OpKind::FileWrite, target); e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::delete_file(target.native);
    }
    return finish(target, target.files->delete_file(target.local));
}

Error LabFiles::create_directory(std::string_view path)
{
    Target target;
    if (const Error e = prepare(m_model, path, false, OpKind::FileWrite, target); e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::create_directory(target.native);
    }
    return finish(target, target.files->create_directory(target.local));
}

Error LabFiles::remove_directory(std::string_view path)
{
    Target target;
    if (const Error e = prepare(m_model, path, false, OpKind::FileWrite, target); e != err::Success) {
        return e;
    }
    if (target.is_native()) {
        return native::remove_directory(target.native);
    }
    return finish(target, target.files->remove_directory(target.local));
}

Error LabFiles::get_version_info(std::string_view path, std::vector<std::uint8_t>& block)
{
    block.clear();
    Target target;
    if (const Error e = prepare(m_model, path, false, OpKind::FileRead, target); e != err::Success) {
        return e;
    }
    std::vector<std::uint8_t> image;
    const Error read = target.is_native() ? native::read_all(target.native, image)
                                          : finish(target, target.files->read_all(target.local, image));
    if (read != err::Success) {
        return read;
    }
    // The headers and the resource section: one more request after opening.
    if (const Error e = charge_times(target.charged(), OpKind::FileRead, 1); e != err::Success) {
        return e;
    }
    auto resource = pe_version_resource(image);
    if (!resource) {
        return err::InvalidData;
    }
    block = std::move(*resource);
    return err::Success;
}

std::uint32_t LabFiles::verify_trust(std::string_view path, Error& error)
{
    Target target;
    error = prepare(m_model, path, false, OpKind::FileRead, target);
    if (error != err::Success) {
        return hresult_from_error(error);
    }
    if (target.is_native()) {
        FileInfo info;
        error = native::stat(target.native, info);
        if (error == err::Success && (info.attributes & attr::Directory) != 0) {
            error = err::AccessDenied;
        }
        return error == err::Success ? kNoSignature : hresult_from_error(error);
    }
    std::uint32_t result = kNoSignature;
    error = finish(target, target.files->verify_trust(target.local, target.charged(), result));
    return error == err::Success ? result : hresult_from_error(error);
}

} // namespace tarvolo::platform::lab
