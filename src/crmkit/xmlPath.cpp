/*
 * Walks a pugixml tree by local element names. LocalName drops any prefix up to the first colon,
 * Child returns the first element child whose local name matches, and TextAt follows a
 * ">"-separated path from the root one step at a time. PickTexts parses the body once, checks the
 * root's local name, then runs TextAt on each path, so it returns one text per path in the same
 * order. Only the first matching child is followed at each step, so a later sibling with the same
 * name is never searched.
 */
#include "crmkit/xmlPath.h"

#include <fmt/format.h>

#include <pugixml.hpp>

namespace crmkit::xml {
namespace {

std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
  for (const pugi::xml_node child : parent.children()) {
    // Text, comment and processing-instruction nodes are skipped; only elements count as path
    // steps.
    if (child.type() == pugi::node_element && LocalName(child) == local) return child;
  }
  return {};
}

// All character data directly inside `element`, CDATA sections included, in document order.
std::string DirectText(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_node child : element.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return text;
}

std::string TextAt(const pugi::xml_node& root, std::string_view path) {
  pugi::xml_node node = root;
  while (node) {
    // For "Body>Fault>faultcode" the loop looks up "Body", then "Fault", then "faultcode", and
    // stops after the last step because no ">" is left. A missing step makes node null, which ends
    // the loop and gives the empty text.
    const std::size_t cut = path.find('>');
    node = Child(node, path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return node ? DirectText(node) : std::string();
}

}  // namespace

platform::Result<std::vector<std::string>> PickTexts(std::string_view body, std::string_view root,
                                                     std::span<const std::string_view> paths) {
  pugi::xml_document document;
  // Whitespace-only character data is kept: an element holding blanks holds that text.
  const pugi::xml_parse_result parsed =
      document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) {
    return {
        {},
        platform::Errorf("XML syntax error at byte {}: {}", parsed.offset, parsed.description())};
  }
  const pugi::xml_node top = document.document_element();
  if (!top) return {{}, platform::Error::New("XML document without a root element")};
  // An empty root skips the check, so any root element is accepted.
  if (!root.empty() && LocalName(top) != root) {
    return {{}, platform::Errorf("expected root element <{}>, found <{}>", root, top.name())};
  }
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const std::string_view path : paths) texts.push_back(TextAt(top, path));
  return {std::move(texts), {}};
}

}  // namespace crmkit::xml
