// saveAttachment and saveStandaloneAttachment: PDFs uploaded by the extension as the raw
// request body, described by the X-Metadata header (a JSON object). The first adds the PDF to
// a reference an earlier save of the same session created; the second stores a PDF found on
// its own as a new reference. PDFs only.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include <nlohmann/json.hpp>

#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

inline constexpr const char* kMetadataRequired = "X-Metadata header is required";
inline constexpr const char* kInvalidMetadata = "Invalid X-Metadata header";
inline constexpr const char* kParentRequired = "parentItemID is required";
inline constexpr const char* kUnknownParent = "Unknown parent item";
inline constexpr const char* kOnlyPdf = "Only PDF attachments are supported by Folvendrix Desktop";

// The first X-Metadata header (name in any ASCII case) as a JSON object, or the 400 reply.
std::variant<nlohmann::json, ConnectorReply> read_x_metadata(const HeaderList& headers);

// By the reported content type ("application/pdf", any case, parameters ignored) or, failing
// that, by the body's "%PDF-" start.
bool is_pdf_upload(const nlohmann::json& metadata, std::span<const std::uint8_t> body);

}  // namespace app_lib::connector
