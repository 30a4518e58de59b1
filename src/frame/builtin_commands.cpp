/*
 * Answers the frame's own commands, which pages call by a "plugin:" key. handle_builtin looks the
 * key up in a fixed table, parses the request body into JSON arguments and runs the handler found
 * there. Handlers check their arguments through small helpers and return either a JSON value or an
 * error; they do not touch the responder. handle_builtin turns that result into the one response
 * of the call. Window and event state stays in AppCore, which the handlers reach through Call.
 */
#include "frame/builtin_commands.hpp"

#include <functional>
#include <map>

#include "frame/app_core.hpp"

namespace app_lib::frame {

namespace {

using Json = nlohmann::json;
using Reply = Result<Json>;

// What a handler gets to work with. It holds references only, to objects that live as long as the
// handle_builtin call, so a handler must not keep it for later.
struct Call {
  AppCore& core;
  const Window& caller;
  const Json& args;
};

// The object, key and type checks come before at() and get(), which would throw on a mismatch; bad
// arguments thus come back as an ordinary error.
Result<std::string> text_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) return make_error(std::string("missing required key ") + key);
  const Json& v = args.at(key);
  if (!v.is_string()) return make_error(std::string("key ") + key + " must be a string");
  return v.get<std::string>();
}

// Event names travel inside script text; keep them to a plain alphabet.
Result<std::string> event_name_arg(const Json& args) {
  auto name = text_arg(args, "event");
  if (!name) return name;
  const std::string& n = *name;
  // The character loop accepts an empty name because it has nothing to test, so this case needs
  // its own check.
  if (n.empty()) return make_error("Event name must not be empty");
  for (char c : n) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_' || c == '.';
    if (!ok) return make_error("Event name may hold only letters, digits, '-', '/', ':', '_' and '.'");
  }
  return name;
}

// The window a window query is about: the one named by "label", else the caller.
Result<Window> target_window(const Call& call) {
  // Arguments without a label, with a null one or not in object form mean the caller. A label of
  // another type is an error, and so is one no window carries; neither falls back to the caller.
  if (!call.args.is_object() || !call.args.contains("label") || call.args.at("label").is_null()) return call.caller;
  auto label = text_arg(call.args, "label");
  if (!label) return label.error();
  auto window = call.core.get_window(*label);
  if (!window) return make_error("window not found");
  return *window;
}

// Turns a plain function of a window into a table handler: it finds the target window, passes on a
// lookup error and wraps the function's result as JSON.
template <class F>
std::function<Reply(const Call&)> window_query(F f) {
  return [f](const Call& call) -> Reply {
    auto w = target_window(call);
    if (!w) return w.error();
    return Json(f(*w));
  };
}

// The table is built on the first call and then reused. Keys are matched whole, prefix and area
// included.
const std::map<std::string, std::function<Reply(const Call&)>, std::less<>>& builtins() {
  static const std::map<std::string, std::function<Reply(const Call&)>, std::less<>> table = {
      {"plugin:app|version", [](const Call& c) -> Reply { return Json(c.core.context().package.version.text()); }},
      {"plugin:app|name", [](const Call& c) -> Reply { return Json(c.core.context().package.name); }},
      {"plugin:app|identifier", [](const Call& c) -> Reply { return Json(c.core.context().config.identifier); }},
      {"plugin:app|frame_version", [](const Call&) -> Reply { return Json(kFrameVersion); }},
      {"plugin:app|supports_multiple_windows", [](const Call&) -> Reply { return Json(true); }},
      {"plugin:event|listen",
       [](const Call& c) -> Reply {
         auto name = event_name_arg(c.args);
         if (!name) return name.error();
         // The page receives the listener id and must send it back as eventId to unsubscribe.
         return Json(c.core.listen(c.caller, *name));
       }},
      {"plugin:event|unlisten",
       [](const Call& c) -> Reply {
         auto name = event_name_arg(c.args);
         if (!name) return name.error();
         // The arguments are known to be an object here, because event_name_arg would have failed
         // otherwise. Negative numbers, fractions and strings are refused, since none of them is
         // an unsigned JSON number.
         if (!c.args.contains("eventId") || !c.args.at("eventId").is_number_unsigned())
           return make_error("key eventId must be a listener id");
         c.core.unlisten(c.caller, *name, c.args.at("eventId").get<std::uint32_t>());
         return Json(nullptr);
       }},
      {"plugin:event|emit",
       [](const Call& c) -> Reply {
         auto name = event_name_arg(c.args);
         if (!name) return name.error();
         // The null window means all windows that listen. An event sent without a payload is
         // delivered with null.
         c.core.emit_to(nullptr, *name, c.args.value("payload", Json(nullptr)));
         return Json(nullptr);
       }},
      {"plugin:event|emit_to",
       [](const Call& c) -> Reply {
         auto name = event_name_arg(c.args);
         if (!name) return name.error();
         if (!c.args.contains("target")) return make_error("missing required key target");
         // The target may be the label itself, as in "main", or an object such as {"label":
         // "main"}.
         const Json& target = c.args.at("target");
         std::string label;
         if (target.is_string())
           label = target.get<std::string>();
         else if (target.is_object() && target.contains("label") && target.at("label").is_string())
           label = target.at("label").get<std::string>();
         else
           return make_error("key target must name a window");
         // An event for a window that is not open reaches nobody, as it would in a browser.
         if (auto w = c.core.get_window(label)) c.core.emit_to(&*w, *name, c.args.value("payload", Json(nullptr)));
         return Json(nullptr);
       }},
      {"plugin:window|title", window_query([](const Window& w) { return w.title(); })},
      {"plugin:window|scale_factor", window_query([](const Window& w) { return w.scale_factor(); })},
      {"plugin:window|is_visible", window_query([](const Window& w) { return w.visible(); })},
      {"plugin:window|inner_size", window_query([](const Window& w) {
         // The logical size times the scale, with the fraction cut off: a width of 801 at scale
         // 1.25 is 1001.25 and is answered as 1001.
         const LogicalSize size = w.inner_size();
         const double scale = w.scale_factor();
         return Json{{"width", std::uint32_t(size.width * scale)}, {"height", std::uint32_t(size.height * scale)}};
       })},
      {"plugin:window|get_all_windows",
       [](const Call& c) -> Reply {
         // Created as an array explicitly, so that having no windows yields [] and not null.
         Json labels = Json::array();
         for (const Window& w : c.core.windows()) labels.push_back(w.label());
         return labels;
       }},
  };
  return table;
}

}  // namespace

std::string command_not_found_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// Each path through here responds exactly once. The key is looked up before the body is parsed, so
// an unknown command is reported as such even when its arguments are malformed.
void handle_builtin(AppCore& core, const Window& caller, const InvokeRequest& request, const Responder& responder) {
  const auto& table = builtins();
  auto it = table.find(request.command);
  if (it == table.end()) {
    responder.respond(InvokeResponse::error(command_not_found_message(request.command)));
    return;
  }
  Json args = Json::object();
  if (!request.body.empty()) {
    // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
    // An empty body skips parsing and counts as an empty object.
    args = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (args.is_discarded()) {
      responder.respond(InvokeResponse::error("the arguments are not valid JSON"));
      return;
    }
  }
  Reply reply = it->second(Call{core, caller, args});
  responder.respond(reply ? InvokeResponse::json(*reply) : InvokeResponse::error(reply.message()));
}

}  // namespace app_lib::frame
