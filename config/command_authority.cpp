// Builds the frame's command authority from the constant table resolve_acl generates. Kept by
// hand, apart from the generated data, so the table stays plain aggregates that compile fast.
#include <cassert>
#include <string>
#include <vector>

#include "config/acl_table.hpp"
#include "config/app_config.hpp"

namespace app_lib::config {

namespace {

// Copies the run into owned strings. A run with first 3 and size 2 yields texts 3 and 4, the end
// pointer being one past the last; a size of 0 yields an empty list.
std::vector<std::string> texts(const AclTable& table, AclRun run) {
  assert(run.first + run.size <= table.text_count);
  return {table.texts + run.first, table.texts + run.first + run.size};
}

std::vector<frame::LabelPattern> patterns(const AclTable& table, AclRun run) {
  std::vector<frame::LabelPattern> out;
  out.reserve(run.size);
  // The strings belong to the temporary list, which lives until the loop ends, so they can be
  // moved into the patterns.
  for (std::string& text : texts(table, run)) out.emplace_back(std::move(text));
  return out;
}

// Follows two steps of indexing: the run selects capability_refs, and the number found there
// selects the capability. If reference 5 holds 2, a run starting at 5 begins with capability 2.
std::vector<frame::ResolvedCommand> entries(const AclTable& table, AclRun run) {
  assert(run.first + run.size <= table.capability_ref_count);
  std::vector<frame::ResolvedCommand> out;
  out.reserve(run.size);
  for (std::uint32_t i = run.first; i < run.first + run.size; ++i) {
    assert(table.capability_refs[i] < table.capability_count);
    const AclCapability& capability = table.capabilities[table.capability_refs[i]];
    frame::ResolvedCommand& e = out.emplace_back();
    // Set on each entry, so both grants and denials apply to the program's own pages and not to
    // remote ones.
    e.context.kind = frame::Origin::Kind::Local;
    e.windows = patterns(table, capability.windows);
    e.webviews = patterns(table, capability.webviews);
  }
  return out;
}

}  // namespace

frame::CommandAuthority command_authority_from(const AclTable& table) {
  frame::CommandAuthority a;
  a.has_app_acl = true;
  // Both lists are written in byte order, so every insert goes at the end.
  for (std::size_t i = 0; i < table.manifest_count; ++i) {
    const AclManifest& source = table.manifests[i];
    // The reference points into the map and stays valid while the permissions are added to it
    // below.
    frame::PermissionManifest& m = a.manifests.try_emplace(a.manifests.end(), source.identifier)->second;
    assert(source.permissions.first + source.permissions.size <= table.permission_count);
    for (std::uint32_t p = source.permissions.first; p < source.permissions.first + source.permissions.size; ++p) {
      const AclPermission& permission = table.permissions[p];
      m.permissions.try_emplace(
          m.permissions.end(), permission.identifier,
          frame::Permission{permission.identifier, texts(table, permission.allow), texts(table, permission.deny)});
    }
    // The flag separates a manifest without a default set from one whose default set is empty; the
    // run's size alone could not.
    if (source.has_default_set) m.default_set = frame::PermissionSet{"default", "", texts(table, source.default_set)};
  }
  for (std::size_t i = 0; i < table.command_count; ++i) {
    const AclCommand& command = table.commands[i];
    // An empty run adds no key, so a command found in allowed or denied has at least one entry
    // there. A command with both runs empty appears in neither map.
    if (command.allowed.size) a.allowed.try_emplace(a.allowed.end(), command.key, entries(table, command.allowed));
    if (command.denied.size) a.denied.try_emplace(a.denied.end(), command.key, entries(table, command.denied));
  }
  return a;
}

// Builds a new authority from the constant table on each call; the caller owns the result.
frame::CommandAuthority resolved_command_authority() { return command_authority_from(kResolvedAcl); }

}  // namespace app_lib::config
