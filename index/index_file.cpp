#include "index/index_file.h"

#include <cstring>

#include "core/locations.h"
#include "platform/paths.h"

namespace {

constexpr char kMagic[8] = {'S', 'K', 'I', 'N', 'D', 'E', 'X', '\n'};
constexpr std::uint32_t kVersion = 1;
// Deeper trees cannot come from a real disk (paths end long before), and a
// bound keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 4096;

// FNV-1a over the payload, eight bytes at a time: quick enough for a
// hundred megabytes, and any damage to a stored word changes it.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return h;
}

// Both targets are little-endian x86-64; the file is read only where it
// was written.
template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, std::string_view text) {
  put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void putNode(std::string& out, const FolderNode& node) {
  putText(out, node.name);
  put<std::uint8_t>(out, node.stale ? 1 : 0);
  const FolderContents& c = *node.contents;
  put<std::uint32_t>(out, static_cast<std::uint32_t>(c.records.size()));
  putText(out, c.names);
  for (const IndexRecord& r : c.records) {
    put(out, r.size);
    put(out, r.modifiedMs);
    put(out, r.createdMs);
    put(out, r.nameEnd);
    put(out, static_cast<std::uint8_t>(r.kind));
    put(out, r.flags);
  }
  put<std::uint32_t>(out, static_cast<std::uint32_t>(node.subs.size()));
  for (const NodePtr& sub : node.subs) putNode(out, *sub);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  template <typename T>
  bool get(T& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }

  bool getText(std::string& text) {
    std::uint32_t size;
    if (!get(size) || rest_.size() < size) return false;
    text.assign(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return true;
  }

  bool done() const { return rest_.empty(); }
  size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

constexpr size_t kStoredRecordSize = 8 + 8 + 8 + 4 + 1 + 1;

bool validRecords(const FolderContents& c) {
  std::uint32_t begin = 0;
  std::string_view previous;
  for (size_t i = 0; i < c.records.size(); ++i) {
    const IndexRecord& r = c.records[i];
    if (r.nameEnd <= begin || r.nameEnd > c.names.size() || r.kind > EntryKind::unknown) return false;
    const std::string_view name = c.name(i);
    if (i > 0 && !(previous < name)) return false;
    previous = name;
    begin = r.nameEnd;
  }
  return begin == c.names.size();
}

NodePtr getNode(Reader& in, int depth) {
  if (depth > kMaxDepth) return nullptr;
  auto node = std::make_shared<FolderNode>();
  auto contents = std::make_shared<FolderContents>();
  std::uint8_t stale;
  std::uint32_t count;
  if (!in.getText(node->name) || !in.get(stale) || stale > 1 || !in.get(count)) return nullptr;
  node->stale = stale == 1;
  if (!in.getText(contents->names) || in.left() / kStoredRecordSize < count) return nullptr;
  contents->records.resize(count);
  for (IndexRecord& r : contents->records) {
    std::uint8_t kind = 0;
    in.get(r.size);
    in.get(r.modifiedMs);
    in.get(r.createdMs);
    in.get(r.nameEnd);
    in.get(kind);
    in.get(r.flags);
    r.kind = static_cast<EntryKind>(kind);
  }
  if (!validRecords(*contents)) return nullptr;
  std::uint32_t subs;
  if (!in.get(subs) || subs > count) return nullptr;
  node->contents = std::move(contents);
  for (std::uint32_t i = 0; i < subs; ++i) {
    NodePtr sub = getNode(in, depth + 1);
    if (!sub) return nullptr;
    // Each sub-folder is one its parent lists as a folder, in name order.
    const size_t at = node->contents->find(sub->name);
    if (at == node->contents->size() || !node->contents->records[at].isWalkedFolder()) return nullptr;
    if (!node->subs.empty() && !(node->subs.back()->name < sub->name)) return nullptr;
    node->subs.push_back(std::move(sub));
  }
  sumUp(*node);
  return node;
}

}  // namespace

std::string indexFilePath() { return joinPath({configDir(), "index.bin"}); }

std::string encodeIndex(const std::vector<SavedPlace>& places) {
  std::string payload;
  put<std::uint32_t>(payload, static_cast<std::uint32_t>(places.size()));
  for (const SavedPlace& place : places) {
    putText(payload, place.root);
    putNode(payload, *place.tree);
  }
  std::string out(kMagic, sizeof kMagic);
  put(out, kVersion);
  put<std::uint64_t>(out, payload.size());
  put(out, checksum(payload));
  out += payload;
  return out;
}

std::optional<std::vector<SavedPlace>> decodeIndex(std::string_view bytes) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return std::nullopt;
  bytes.remove_prefix(sizeof kMagic);
  Reader in(bytes);
  std::uint32_t version;
  std::uint64_t size, sum;
  if (!in.get(version) || version != kVersion || !in.get(size) || !in.get(sum) || in.left() != size)
    return std::nullopt;
  const std::string_view payload = bytes.substr(bytes.size() - size);
  if (checksum(payload) != sum) return std::nullopt;
  Reader body(payload);
  std::uint32_t count;
  if (!body.get(count)) return std::nullopt;
  std::vector<SavedPlace> places;
  for (std::uint32_t i = 0; i < count; ++i) {
    SavedPlace place;
    if (!body.getText(place.root) || !(place.tree = getNode(body, 0))) return std::nullopt;
    places.push_back(std::move(place));
  }
  if (!body.done()) return std::nullopt;
  return places;
}
