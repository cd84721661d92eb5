// Search requests as the page's query parameter carries them: any text is
// decoded or refused, and every decoded string survives the result writer's
// JSON unchanged.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "search/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<Criteria> criteria =
      decodeCriteria(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!criteria) return 0;
  // The reader accepted these strings, so they are valid UTF-8 and must read
  // back exactly.
  const Result hit{.Name = criteria->Name, .Dir = criteria->Roots.empty() ? "" : criteria->Roots.front()};
  std::string json;
  appendResultJson(json, hit);
  const nlohmann::json back = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!back.is_object() || back.value("n", "") != hit.Name || back.value("d", "") != hit.Dir) std::abort();
  return 0;
}
