// resolve_acl: turns the permission manifests and window capabilities under config/ into the
// resolved command authority, as C++ compiled into the program. Runs at build time, so a
// capability that names an unknown permission or set stops the build instead of the program.
//
//   resolve_acl <permissions-dir> <capabilities-dir> <output.cpp>
#include <algorithm>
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
  } catch (const json::exception& e) {
    fail(path.string() + ": " + e.what());
  }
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
  std::sort(caps.begin(), caps.end(), [](const Capability& a, const Capability& b) { return a.identifier < b.identifier; });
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

std::string list(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
  return out + "}";
}

std::string generate(const std::map<std::string, Manifest>& manifests, const std::vector<Capability>& caps) {
  std::map<std::string, std::vector<const Capability*>> allowed, denied;
  for (const Capability& c : caps) {
    std::vector<Granted> granted;
    std::set<std::string> stack;
    for (const std::string& reference : c.permissions) {
      const std::string context = reference.find(':') == std::string::npos ? kAppManifest : "";
      expand(manifests, context, reference, granted, stack);
    }
    for (const Granted& g : granted) {
      for (const std::string& cmd : g.permission->allow) allowed[command_key(g.manifest, cmd)].push_back(&c);
      for (const std::string& cmd : g.permission->deny) denied[command_key(g.manifest, cmd)].push_back(&c);
    }
  }

  std::ostringstream o;
  o << "// Generated by tools/resolve_acl from config/permissions and config/capabilities. Do not edit.\n"
       "#include \"config/app_config.hpp\"\n\n"
       "namespace app_lib::config {\n\nnamespace {\n\n"
       "frame::ResolvedCommand entry(std::vector<const char*> windows, std::vector<const char*> webviews) {\n"
       "  frame::ResolvedCommand e;\n"
       "  e.context.kind = frame::Origin::Kind::Local;\n"
       "  for (const char* w : windows) e.windows.emplace_back(w);\n"
       "  for (const char* w : webviews) e.webviews.emplace_back(w);\n"
       "  return e;\n"
       "}\n\n"
       "}  // namespace\n\n"
       "frame::CommandAuthority resolved_command_authority() {\n"
       "  frame::CommandAuthority a;\n"
       "  a.has_app_acl = true;\n";
  for (const auto& [id, m] : manifests) {
    o << "  {\n    frame::PermissionManifest& m = a.manifests[" << quoted(id) << "];\n";
    for (const auto& [pid, p] : m.permissions)
      o << "    m.permissions.emplace(" << quoted(pid) << ", frame::Permission{" << quoted(pid) << ", "
        << list(p.allow) << ", " << list(p.deny) << "});\n";
    if (m.default_set)
      o << "    m.default_set = frame::PermissionSet{\"default\", \"\", " << list(*m.default_set) << "};\n";
    o << "  }\n";
  }
  auto write_map = [&](const char* name, const std::map<std::string, std::vector<const Capability*>>& map) {
    for (const auto& [key, entries] : map) {
      o << "  a." << name << "[" << quoted(key) << "] = {";
      for (std::size_t i = 0; i < entries.size(); ++i)
        o << (i ? ", " : "") << "entry(" << list(entries[i]->windows) << ", " << list(entries[i]->webviews) << ")";
      o << "};\n";
    }
  };
  write_map("allowed", allowed);
  write_map("denied", denied);
  o << "  return a;\n}\n\n}  // namespace app_lib::config\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: resolve_acl <permissions-dir> <capabilities-dir> <output.cpp>\n";
    return 2;
  }
  try {
    const std::string text = generate(load_manifests(argv[1]), load_capabilities(argv[2]));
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
