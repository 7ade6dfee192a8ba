// The help page's place: its path made absolute and the topic's section.
#include "platform/host/host_help.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host/host_file.h"

namespace {

constexpr std::uintmax_t kPageMax = 4u << 20;  // a help page is read whole only up to this size

}  // namespace

std::string host_help_section(std::string_view page, u32 context) {
  // Requiring the closing quote keeps a near match out: for context 42 the page must hold
  // id="ctx-42" or id='ctx-42', and id="ctx-420" does not count.
  const std::string id = "ctx-" + std::to_string(context);
  for (const char* quote : {"\"", "'"}) {
    if (page.find("id=" + std::string(quote) + id + quote) != std::string_view::npos) return id;
  }
  return {};
}

HostHelpPlace host_help_place(std::string_view file, bool with_context, u32 context) {
  HostHelpPlace place;
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(host_map_path(file), ec);
  // When the path cannot be made absolute, the mapped path is kept exactly as it is, without
  // normalising.
  place.path = ec ? host_map_path(file) : path.lexically_normal().string();
  place.exists = std::filesystem::is_regular_file(place.path, ec);
  // With no page or no topic the section stays empty, so host_help_location gives the bare path.
  if (!place.exists || !with_context) return place;
  const std::uintmax_t size = std::filesystem::file_size(place.path, ec);
  if (ec || size > kPageMax) return place;
  std::ifstream in(place.path, std::ios::binary);
  // The page is read unchanged (binary) and searched whole.
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  place.section = host_help_section(page, context);
  return place;
}

std::string host_help_location(const HostHelpPlace& place) {
  // For example, "/h/a.htm" with section "ctx-42" gives "/h/a.htm#ctx-42".
  return place.section.empty() ? place.path : place.path + "#" + place.section;
}
