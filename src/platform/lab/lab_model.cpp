#include "platform/lab/lab_model.h"

#include <algorithm>

#include "platform/lab/host_registry.h"

namespace tarvolo::platform::lab {

namespace {

std::string_view strip_unc(std::string_view name)
{
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) {
        name.remove_prefix(1);
    }
    return name;
}

} // namespace

std::shared_ptr<LabModel> LabModel::open(const std::filesystem::path& dir, LabOptions options,
                                         std::vector<Diagnostic>& diags)
{
    NetworkConfig network;
    const auto network_file = dir / "network.json";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        diags.push_back({dir.string(), 0, "is not a lab folder (no such folder)"});
        return nullptr;
    }
    if (!std::filesystem::exists(network_file, ec)) {
        diags.push_back({network_file.string(), 0, "is missing: not a lab folder"});
        return nullptr;
    }
    if (!load_network_config(network_file, network, diags)) {
        return nullptr;
    }
    auto model = std::make_shared<LabModel>(dir, std::move(options), std::move(network));

    std::vector<std::filesystem::path> host_dirs;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "hosts", ec)) {
        if (entry.is_directory(ec)) {
            host_dirs.push_back(entry.path());
        }
    }
    std::sort(host_dirs.begin(), host_dirs.end());
    for (const auto& host_dir : host_dirs) {
        HostConfig config;
        std::vector<Diagnostic> host_diags;
        const auto file = host_dir / "host.json";
        if (!std::filesystem::exists(file, ec)) {
            host_diags.push_back({file.string(), 0, "is missing; host left out"});
        } else if (load_host_config(file, config, host_diags)) {
            if (!iequals(config.name, host_dir.filename().string())) {
                host_diags.push_back({file.string(), 0,
                                      "names host \"" + config.name + "\" but lies in folder \"" +
                                          host_dir.filename().string() + "\"; host left out"});
            } else if (!config.address.empty() && !ipv4_from_text(config.address)) {
                host_diags.push_back(
                    {file.string(), 0,
                     "address \"" + config.address + "\" is not a dotted IPv4 address; host left out"});
            } else if (model->find_host(config.name) != nullptr) {
                host_diags.push_back({file.string(), 0, "host \"" + config.name + "\" is defined twice; left out"});
            } else {
                model->register_host(std::make_unique<LabHost>(*model, host_dir, std::move(config)));
            }
        }
        for (auto& d : host_diags) {
            model->m_diagnostics.push_back(d);
            diags.push_back(std::move(d));
        }
    }
    if (model->console() == nullptr) {
        Diagnostic d{network_file.string(), 0, "console host \"" + model->m_network.console + "\" does not exist"};
        diags.push_back(d);
        model->m_diagnostics.push_back(std::move(d));
    }
    return model;
}

LabModel::LabModel(std::filesystem::path dir, LabOptions options, NetworkConfig network)
    : m_dir(std::move(dir)), m_options(std::move(options)), m_network(std::move(network))
{}

LabModel::~LabModel() = default;

void LabModel::register_host(std::unique_ptr<LabHost> host)
{
    std::lock_guard lock(m_mutex);
    LabHost* raw = host.get();
    const HostConfig config = raw->config();
    m_by_name.emplace(to_upper(config.name), raw);
    if (const auto address = ipv4_from_text(config.address)) {
        m_by_address.emplace(*address, raw);
    }
    m_hosts.push_back(std::move(host));
}

LabHost* LabModel::find_host(std::string_view name_or_address)
{
    const std::string_view name = strip_unc(name_or_address);
    if (name.empty()) {
        return console();
    }
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_by_name.find(name); it != m_by_name.end()) {
            return it->second;
        }
    }
    if (const auto address = ipv4_from_text(name)) {
        return host_by_address(*address);
    }
    return nullptr;
}

LabHost* LabModel::host_by_address(Ipv4 address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_by_address.find(address);
    return it == m_by_address.end() ? nullptr : it->second;
}

LabHost* LabModel::console()
{
    std::lock_guard lock(m_mutex);
    const auto it = m_by_name.find(m_network.console);
    return it == m_by_name.end() ? nullptr : it->second;
}

std::vector<LabHost*> LabModel::hosts()
{
    std::lock_guard lock(m_mutex);
    std::vector<LabHost*> out;
    out.reserve(m_hosts.size());
    for (const auto& h : m_hosts) {
        out.push_back(h.get());
    }
    return out;
}

const DomainConfig* LabModel::find_domain(std::string_view name) const
{
    for (const auto& d : m_network.domains) {
        if (iequals(d.name, name) || (!d.dns_name.empty() && iequals(d.dns_name, name))) {
            return &d;
        }
    }
    return nullptr;
}

Error LabModel::add_host(const HostConfig& config, LabHost*& out)
{
    out = nullptr;
    if (config.name.empty() || config.name.find_first_of("\\/:*?\"<>| .") != std::string::npos) {
        return err::InvalidName;
    }
    if (find_host(config.name) != nullptr) {
        return err::AlreadyExists;
    }
    const auto dir = m_dir / "hosts" / to_upper(config.name);
    std::error_code ec;
    std::filesystem::create_directories(dir / "drives" / "C", ec);
    std::filesystem::create_directories(dir / "registry" / "users", ec);
    if (ec) {
        return err::CantWrite;
    }
    HostConfig stored = config;
    stored.name = to_upper(config.name);
    if (const Error e = save_host_config(dir / "host.json", stored); e != err::Success) {
        return e;
    }
    auto host = std::make_unique<LabHost>(*this, dir, std::move(stored));
    out = host.get();
    register_host(std::move(host));
    return err::Success;
}

std::optional<LabModel::Connection> LabModel::connection(std::string_view computer) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(strip_unc(computer));
    if (it == m_connections.end()) {
        return std::nullopt;
    }
    return it->second;
}

void LabModel::set_connection(std::string_view computer, Connection connection)
{
    LabHost::Hold hold(find_host(computer));
    std::lock_guard lock(m_mutex);
    const std::string name(strip_unc(computer));
    m_connections[name] = std::move(connection);
    // An existing hold stays; the new one goes when this returns.
    m_connection_holds.try_emplace(name, std::move(hold));
}

bool LabModel::drop_connection(std::string_view computer)
{
    LabHost::Hold released; // let go outside the lock: the last hold drops the host's state
    std::lock_guard lock(m_mutex);
    const std::string name(strip_unc(computer));
    if (const auto it = m_connection_holds.find(name); it != m_connection_holds.end()) {
        released = std::move(it->second);
        m_connection_holds.erase(it);
    }
    return m_connections.erase(name) > 0;
}

LocalUserHive& LabModel::local_user_hive()
{
    std::call_once(m_hkcu_once, [this] { m_hkcu = std::make_unique<LocalUserHive>(m_options.hkcu_file); });
    return *m_hkcu;
}

} // namespace tarvolo::platform::lab
