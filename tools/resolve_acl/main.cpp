// resolve_acl: turns the permission manifests and window capabilities under config/ into the
// resolved command authority, as constant C++ data compiled into the program (the aggregates of
// config/acl_table.hpp). Runs at build time, so a capability that names an unknown permission
// or set stops the build instead of the program.
//
//   resolve_acl <permissions-dir> <capabilities-dir> <output.cpp> [table-name]
//
// The table is named kResolvedAcl unless told otherwise (tests resolve fixtures of their own).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kAppManifest = "__app-acl__";

struct Permission {
  std::vector<std::string> allow, deny;
};

struct Manifest {
  std::string identifier;
  std::map<std::string, Permission> permissions;  // byte order of identifiers
  std::optional<std::vector<std::string>> default_set;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

json read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path.string());
  try {
    return json::parse(in);
  } catch (const json::exception& e) { fail(path.string() + ": " + e.what()); }
}

std::vector<std::string> strings(const json& j, const char* key, const fs::path& from) {
  if (!j.contains(key)) return {};
  if (!j[key].is_array()) fail(from.string() + ": " + key + " must be a list");
  std::vector<std::string> out;
  for (const json& v : j[key]) {
    if (!v.is_string()) fail(from.string() + ": " + key + " must hold texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::string hyphenated(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

std::vector<fs::path> json_files(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, Manifest> load_manifests(const fs::path& dir) {
  std::map<std::string, Manifest> manifests;
  for (const fs::path& file : json_files(dir)) {
    const json j = read_json(file);
    Manifest m;
    m.identifier = j.value("identifier", "");
    if (m.identifier.empty()) fail(file.string() + ": no identifier");
    std::set<std::string> seen;
    for (const std::string& command : strings(j, "commands", file)) {
      if (!seen.insert(command).second) fail(file.string() + ": command " + command + " listed twice");
      // Every command has exactly one allowing and one denying permission.
      m.permissions["allow-" + hyphenated(command)] = Permission{{command}, {}};
      m.permissions["deny-" + hyphenated(command)] = Permission{{}, {command}};
    }
    if (j.contains("default")) m.default_set = strings(j, "default", file);
    if (!manifests.emplace(m.identifier, m).second) fail("manifest " + m.identifier + " defined twice");
  }
  if (!manifests.contains(kAppManifest)) fail(std::string("no manifest ") + kAppManifest);
  return manifests;
}

std::vector<Capability> load_capabilities(const fs::path& dir) {
  std::vector<Capability> caps;
  for (const fs::path& file : json_files(dir)) {
    const json j = read_json(file);
    Capability c;
    c.identifier = j.value("identifier", "");
    if (c.identifier.empty()) fail(file.string() + ": no identifier");
    if (!j.value("local", false)) fail(file.string() + ": only capabilities for the program's own pages exist");
    c.windows = strings(j, "windows", file);
    c.webviews = strings(j, "webviews", file);
    if (c.windows.empty() && c.webviews.empty()) fail(file.string() + ": applies to no window");
    c.permissions = strings(j, "permissions", file);
    caps.push_back(std::move(c));
  }
  std::sort(caps.begin(), caps.end(),
            [](const Capability& a, const Capability& b) { return a.identifier < b.identifier; });
  return caps;
}

// The command key a page calls: plain for the program's commands, "plugin:area|name" otherwise.
std::string command_key(const std::string& manifest, const std::string& command) {
  if (manifest == kAppManifest) return command;
  const std::string area = manifest.rfind("core:", 0) == 0 ? manifest.substr(5) : manifest;
  return "plugin:" + area + "|" + command;
}

struct Granted {
  std::string manifest;
  const Permission* permission;
};

// Expands one reference of a capability or set into permissions, in order.
void expand(const std::map<std::string, Manifest>& manifests, const std::string& context_manifest,
            const std::string& reference, std::vector<Granted>& out, std::set<std::string>& stack) {
  std::string manifest_id = context_manifest, name = reference;
  if (const auto colon = reference.rfind(':'); colon != std::string::npos) {
    manifest_id = reference.substr(0, colon);
    name = reference.substr(colon + 1);
  }
  const auto m = manifests.find(manifest_id);
  if (m == manifests.end()) fail("unknown permission " + reference + " (no manifest " + manifest_id + ")");
  if (name == "default") {
    if (!m->second.default_set) fail("unknown permission " + reference + " (" + manifest_id + " has no default set)");
    const std::string key = manifest_id + ":default";
    if (!stack.insert(key).second) fail("permission set " + key + " includes itself");
    for (const std::string& member : *m->second.default_set) {
      // A member with a colon names a set of another manifest; a bare one, a permission here.
      if (member.find(':') == std::string::npos && !m->second.permissions.contains(member))
        fail("set " + key + " names unknown permission " + member);
      expand(manifests, manifest_id, member, out, stack);
    }
    stack.erase(key);
    return;
  }
  const auto p = m->second.permissions.find(name);
  if (p == m->second.permissions.end()) fail("unknown permission " + reference);
  out.push_back({manifest_id, &p->second});
}

std::string quoted(const std::string& s) { return json(s).dump(); }

// The arrays of the generated table, filled in the order they are written.
class Table {
 public:
  // A list already written is shared, not written again.
  std::string run(const std::vector<std::string>& items) {
    if (items.empty()) return span(0, 0);
    if (const auto it = runs_.find(items); it != runs_.end()) return it->second;
    const std::size_t first = text_count_;
    for (const std::string& item : items) texts_ << "    " << quoted(item) << ",\n";
    text_count_ += items.size();
    return runs_.emplace(items, span(first, items.size())).first->second;
  }
  static std::string span(std::size_t first, std::size_t size) {
    return "{" + std::to_string(first) + ", " + std::to_string(size) + "}";
  }
  std::size_t text_count() const { return text_count_; }
  std::string texts() const { return texts_.str(); }

 private:
  std::ostringstream texts_;
  std::size_t text_count_ = 0;
  std::map<std::vector<std::string>, std::string> runs_;
};

// One constant array, or nothing when it would be empty (C++ has no empty arrays); returns the
// pointer and count the table holds.
std::string array(std::ostringstream& o, const char* type, const char* name, const std::string& body,
                  std::size_t count) {
  if (count == 0) return "nullptr, 0";
  o << "constexpr " << type << " " << name << "[] = {\n" << body << "};\n\n";
  return std::string(name) + ", " + std::to_string(count);
}

bool is_identifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
}

std::string generate(const std::map<std::string, Manifest>& manifests, const std::vector<Capability>& caps,
                     const std::string& table_name) {
  struct Entries {
    std::vector<std::size_t> allowed, denied;  // capability indices, once per grant
  };
  std::map<std::string, Entries> commands;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    std::vector<Granted> granted;
    std::set<std::string> stack;
    for (const std::string& reference : caps[i].permissions) {
      const std::string context = reference.find(':') == std::string::npos ? kAppManifest : "";
      expand(manifests, context, reference, granted, stack);
    }
    for (const Granted& g : granted) {
      for (const std::string& cmd : g.permission->allow) commands[command_key(g.manifest, cmd)].allowed.push_back(i);
      for (const std::string& cmd : g.permission->deny) commands[command_key(g.manifest, cmd)].denied.push_back(i);
    }
  }

  Table table;
  std::ostringstream permission_rows, manifest_rows, capability_rows, ref_rows, command_rows;
  std::size_t permission_count = 0, ref_count = 0;
  for (const auto& [id, m] : manifests) {
    const std::size_t first = permission_count;
    for (const auto& [pid, p] : m.permissions) {
      const std::string allow = table.run(p.allow);
      permission_rows << "    {" << quoted(pid) << ", " << allow << ", " << table.run(p.deny) << "},\n";
      ++permission_count;
    }
    manifest_rows << "    {" << quoted(id) << ", " << Table::span(first, permission_count - first) << ", "
                  << (m.default_set ? "true, " + table.run(*m.default_set) : "false, {0, 0}") << "},\n";
  }
  for (const Capability& c : caps) {
    const std::string windows = table.run(c.windows);
    capability_rows << "    {" << quoted(c.identifier) << ", " << windows << ", " << table.run(c.webviews) << "},\n";
  }
  std::map<std::vector<std::size_t>, std::string> ref_runs;  // shared like the texts
  auto refs = [&](const std::vector<std::size_t>& indices) {
    if (indices.empty()) return Table::span(0, 0);
    if (const auto it = ref_runs.find(indices); it != ref_runs.end()) return it->second;
    const std::size_t first = ref_count;
    for (std::size_t i : indices) ref_rows << "    " << i << ",\n";
    ref_count += indices.size();
    return ref_runs.emplace(indices, Table::span(first, indices.size())).first->second;
  };
  for (const auto& [key, entries] : commands) {
    const std::string allowed = refs(entries.allowed);
    command_rows << "    {" << quoted(key) << ", " << allowed << ", " << refs(entries.denied) << "},\n";
  }
  if (table.text_count() > UINT32_MAX || permission_count > UINT32_MAX || ref_count > UINT32_MAX)
    fail("the resolved table is too large");

  std::ostringstream o;
  o << "// Generated by tools/resolve_acl from permission manifests and capabilities. Do not edit.\n"
       "#include \"config/acl_table.hpp\"\n\n"
       "namespace app_lib::config {\n\nnamespace {\n\n";
  const std::string texts = array(o, "const char*", "kTexts", table.texts(), table.text_count());
  const std::string permissions = array(o, "AclPermission", "kPermissions", permission_rows.str(), permission_count);
  const std::string manifest_list = array(o, "AclManifest", "kManifests", manifest_rows.str(), manifests.size());
  const std::string capabilities = array(o, "AclCapability", "kCapabilities", capability_rows.str(), caps.size());
  const std::string capability_refs = array(o, "std::uint32_t", "kCapabilityRefs", ref_rows.str(), ref_count);
  const std::string command_list = array(o, "AclCommand", "kCommands", command_rows.str(), commands.size());
  o << "}  // namespace\n\n"
    << "extern const AclTable " << table_name << ";\n"
    << "constinit const AclTable " << table_name << " = {\n"
    << "    " << texts << ",\n    " << permissions << ",\n    " << manifest_list << ",\n    " << capabilities
    << ",\n    " << capability_refs << ",\n    " << command_list << ",\n};\n\n"
    << "}  // namespace app_lib::config\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: resolve_acl <permissions-dir> <capabilities-dir> <output.cpp> [table-name]\n";
    return 2;
  }
  try {
    const std::string table_name = argc == 5 ? argv[4] : "kResolvedAcl";
    if (!is_identifier(table_name)) fail("table name " + table_name + " is not a C++ identifier");
    const std::string text = generate(load_manifests(argv[1]), load_capabilities(argv[2]), table_name);
    std::ifstream existing(argv[3], std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(existing)), {});
    if (old != text) {
      std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
    }
  } catch (const std::exception& e) {
    std::cerr << "resolve_acl: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
