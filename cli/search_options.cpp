#include "cli/search_options.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/paths.h"

const char* const kSearchUsage =
    "Usage: seekwell                              opens the search window\n"
    "       seekwell search [OPTION]... [FOLDER]...\n"
    "Finds files in the FOLDERs (default: the current folder) and prints one full path per line,\n"
    "as they are found; no window opens.\n"
    "\n"
    "Names\n"
    "  --name TEXT          the name to look for\n"
    "  --mode MODE          contains (every word somewhere, the default), starts, exact, wildcard (* and ?), regex\n"
    "  --case               match upper and lower case exactly\n"
    "  --ext LIST           only these extensions, e.g. pdf,docx\n"
    "  --exclude LIST       leave out paths holding any of these texts, e.g. node_modules,.git\n"
    "Sizes and dates\n"
    "  --min-size SIZE      at least SIZE bytes; K, M and G multiply by 1024, 1024² and 1024³\n"
    "  --max-size SIZE      at most SIZE bytes\n"
    "  --modified-from DATE --modified-to DATE\n"
    "  --created-from DATE  --created-to DATE\n"
    "                       days written YYYY-MM-DD, both ends included\n"
    "What to look through\n"
    "  --hidden             hidden and system files and folders too\n"
    "  --folders            folders whose names match too\n"
    "  --no-subfolders      only the FOLDERs themselves, not the folders inside them\n"
    "  --content TEXT       only files holding TEXT (any case)\n"
    "  --docs               with --content: Word, Excel, PowerPoint and OpenDocument files by their text\n"
    "  --duplicates         only files whose contents occur more than once, in groups\n"
    "  --criteria JSON      a search record as the page sends it; options after it change its keys\n"
    "Output\n"
    "  --sort KEY           name (A to Z), size (largest first) or modified (newest first);\n"
    "                       duplicates come in groups, the largest files first, instead\n"
    "  --json               one JSON record per line, as the page receives them\n"
    "  --count              only the number of files found\n"
    "  --help               this text\n"
    "\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 on an error.\n";

namespace {

// A size with an optional K, M or G (powers of 1024); nullopt when it is
// not one or does not fit.
std::optional<std::int64_t> parseSize(std::string_view text) {
  std::int64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': unit = std::int64_t{1} << 10; break;
      case 'M': case 'm': unit = std::int64_t{1} << 20; break;
      case 'G': case 'g': unit = std::int64_t{1} << 30; break;
      default: break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value > std::numeric_limits<std::int64_t>::max() / unit) return std::nullopt;
  return value * unit;
}

bool isRealDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::array<std::pair<size_t, size_t>, 3> fields{{{0, 4}, {5, 2}, {8, 2}}};
  for (size_t f = 0; f < fields.size(); ++f) {
    for (size_t i = 0; i < fields[f].second; ++i) {
      const char ch = text[fields[f].first + i];
      if (ch < '0' || ch > '9') return false;
      parts[f] = parts[f] * 10 + (ch - '0');
    }
  }
  const auto [year, month, day] = parts;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    const size_t comma = list.find(',');
    std::string_view piece = list.substr(0, comma);
    if (piece.starts_with("*.")) piece.remove_prefix(1);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {
    o_.criteria.NameMode = "contains";
    o_.criteria.DateField = "modified";
    o_.criteria.Subfolders = true;
  }

  std::optional<SearchOptions> run(const std::string& currentFolder) {
    std::vector<std::string> roots;
    bool rootsOnly = false;
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& arg = args_[i_];
      if (rootsOnly || !arg.starts_with("-") || arg == "-") {
        roots.push_back(arg);
      } else if (arg == "--") {
        rootsOnly = true;
      } else if (!option(arg)) {
        return std::nullopt;
      }
    }
    if (o_.criteria.Duplicates && o_.sort != SearchOptions::Sort::none) {
      failed("--sort does not go with --duplicates, whose groups come largest first");
      return std::nullopt;
    }
    if (!roots.empty()) o_.criteria.Roots = roots;
    if (o_.criteria.Roots.empty()) o_.criteria.Roots = {currentFolder};
    for (std::string& root : o_.criteria.Roots) {
      if (root.find('\0') != std::string::npos) {
        failed("a folder's name holds a NUL character");
        return std::nullopt;
      }
      if (!isAbsolutePath(root)) root = joinPath({currentFolder, root});
    }
    return std::move(o_);
  }

 private:
  // The value after the current option; nullopt (with the error) when none.
  std::optional<std::string> value() {
    if (i_ + 1 >= args_.size()) {
      error_ = args_[i_] + " needs a value";
      return std::nullopt;
    }
    return args_[++i_];
  }

  bool flag(const std::string& arg) {
    Criteria& c = o_.criteria;
    if (arg == "--case") c.MatchCase = true;
    else if (arg == "--hidden") c.Hidden = true;
    else if (arg == "--folders") c.Folders = true;
    else if (arg == "--no-subfolders") c.Subfolders = false;
    else if (arg == "--docs") c.Docs = true;
    else if (arg == "--duplicates") c.Duplicates = true;
    else if (arg == "--json") o_.output = SearchOptions::Output::json;
    else if (arg == "--count") o_.output = SearchOptions::Output::count;
    else if (arg == "--help" || arg == "-h") o_.help = true;
    else return false;
    return true;
  }

  bool date(const std::string& arg, const std::string& text) {
    const bool created = arg.starts_with("--created");
    const std::string field = created ? "created" : "modified";
    if (!isRealDate(text)) return failed(arg + " takes a date written YYYY-MM-DD, not \"" + text + "\"");
    Criteria& c = o_.criteria;
    if (dateKind_ && *dateKind_ != field) return failed("dates of one kind only: modified or created");
    dateKind_ = field;
    c.DateField = field;
    (arg.ends_with("-from") ? c.From : c.To) = text;
    return true;
  }

  bool failed(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool option(const std::string& arg) {
    if (flag(arg)) return true;
    static constexpr std::string_view kValued[] = {
        "--name", "--mode", "--ext", "--exclude", "--min-size", "--max-size", "--modified-from", "--modified-to",
        "--created-from", "--created-to", "--content", "--criteria", "--sort"};
    bool known = false;
    for (const std::string_view name : kValued) known = known || arg == name;
    if (!known) return failed("unknown option " + arg + " (see seekwell --help)");
    const std::optional<std::string> text = value();
    if (!text) return false;

    Criteria& c = o_.criteria;
    if (arg == "--name") {
      c.Name = *text;
    } else if (arg == "--mode") {
      static constexpr std::string_view kModes[] = {"contains", "starts", "exact", "wildcard", "regex"};
      bool valid = false;
      for (const std::string_view mode : kModes) valid = valid || *text == mode;
      if (!valid) return failed("--mode takes contains, starts, exact, wildcard or regex, not \"" + *text + "\"");
      c.NameMode = *text;
    } else if (arg == "--ext") {
      c.Exts = splitList(*text);
    } else if (arg == "--exclude") {
      c.Exclude = *text;
    } else if (arg == "--min-size" || arg == "--max-size") {
      const std::optional<std::int64_t> size = parseSize(*text);
      if (!size) return failed(arg + " takes a number of bytes, with K, M or G after it if you like, not \"" + *text + "\"");
      (arg == "--min-size" ? c.MinSize : c.MaxSize) = *size;
    } else if (arg == "--content") {
      c.Content = *text;
    } else if (arg == "--criteria") {
      std::optional<Criteria> record = decodeCriteria(*text);
      if (!record) return failed("--criteria takes a search record in JSON, as the page sends it");
      c = std::move(*record);
      dateKind_.reset();
    } else if (arg == "--sort") {
      if (*text == "name") o_.sort = SearchOptions::Sort::name;
      else if (*text == "size") o_.sort = SearchOptions::Sort::size;
      else if (*text == "modified") o_.sort = SearchOptions::Sort::modified;
      else return failed("--sort takes name, size or modified, not \"" + *text + "\"");
    } else {
      return date(arg, *text);
    }
    return true;
  }

  const std::vector<std::string>& args_;
  std::string& error_;
  SearchOptions o_;
  size_t i_ = 0;
  std::optional<std::string> dateKind_;
};

}  // namespace

std::optional<SearchOptions> parseSearchOptions(const std::vector<std::string>& args,
                                                const std::string& currentFolder, std::string& error) {
  return Parser(args, error).run(currentFolder);
}
