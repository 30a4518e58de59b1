// The resolved command authority as constant data. tools/resolve_acl writes one table of these
// plain aggregates at build time; command_authority_from turns it into the frame's lookup once,
// at start. Every list is a run of one shared array (first index and length), so the generated
// file is nothing but aggregate initialisation and compiles in about the same time however
// many commands there are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace app_lib::frame {
struct CommandAuthority;
}

namespace app_lib::config {

// Entries first .. first + size - 1 of the array the run belongs to.
struct AclRun {
  std::uint32_t first;
  std::uint32_t size;
};

// allow and deny are runs of AclTable::texts, command names of the permission's own manifest.
struct AclPermission {
  const char* identifier;
  AclRun allow;
  AclRun deny;
};

// permissions is a run of AclTable::permissions, in byte order of identifier; default_set a run
// of AclTable::texts, meaningful only when has_default_set.
struct AclManifest {
  const char* identifier;
  AclRun permissions;
  bool has_default_set;
  AclRun default_set;
};

// One capability: runs of AclTable::texts holding label patterns. Only pages of the program's
// own files are ever granted anything.
struct AclCapability {
  const char* identifier;
  AclRun windows;
  AclRun webviews;
};

// allowed and denied are runs of AclTable::capability_refs, each naming a capability by index.
struct AclCommand {
  const char* key;
  AclRun allowed;
  AclRun denied;
};

struct AclTable {
  const char* const* texts;
  std::size_t text_count;
  const AclPermission* permissions;
  std::size_t permission_count;
  const AclManifest* manifests;  // in byte order of identifier
  std::size_t manifest_count;
  const AclCapability* capabilities;
  std::size_t capability_count;
  const std::uint32_t* capability_refs;
  std::size_t capability_ref_count;
  const AclCommand* commands;  // in byte order of key
  std::size_t command_count;
};

// The table resolved from config/permissions and config/capabilities.
extern const AclTable kResolvedAcl;

// The frame's authority holding exactly what the table says.
frame::CommandAuthority command_authority_from(const AclTable& table);

}  // namespace app_lib::config
