/*
 * Turns the arguments after "search" into a SearchOptions by means of option tables, from which
 * the usage text is made as well. parseSearchOptions sets the defaults, then readArguments looks
 * up each option and calls its apply function, which writes into the shared Reading or leaves a
 * message in its error. The first error ends the reading, and nothing set before it reaches the
 * caller. The roots are settled last, when it is known whether the arguments or a record named
 * some.
 */
#include "cli/search_options.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "platform/paths.h"
#include "search/criteria_terms.h"

namespace {

// What the options build, read in their order.
struct Reading {
  SearchOptions options;
  // The kind of the dates set so far: one search bounds one kind of time.
  std::optional<DateField> dateKind;
  // Views the string in args, which outlives the Reading. readArguments sets it before each apply
  // call, so a message shows the spelling typed, be it -h or --help.
  std::string_view option;  // as written, for the messages
  // Empty means nothing was refused: readArguments tests it after each apply call, so a refusal
  // must carry a message that is not empty.
  std::string error;

  Criteria& criteria() { return options.criteria; }

  void refuse(std::string message) { error = std::move(message); }

  // "OPTION takes WHAT, not "VALUE"", or the same of another SUBJECT.
  void refuseValue(std::string_view what, const std::string& value) { refuseValueOf(option, what, value); }
  void refuseValueOf(std::string_view subject, std::string_view what, const std::string& value) {
    refuse(std::string(subject) + " takes " + std::string(what) + ", not \"" + value + "\"");
  }
};

// Takes an option's value (empty for a flag), or leaves the reason it is
// refused in the Reading's error.
using Apply = void (*)(Reading&, const std::string& value);

// An empty value text decides more than the usage: readArguments then consumes no further argument
// and hands apply an empty string.
struct Option {
  std::string_view name;
  std::string_view value;  // what the usage calls the value; empty for a flag
  std::string_view help;   // lines apart by '\n'
  // A plain function pointer, so the lambda of an entry must capture nothing; this lets the tables
  // be constexpr.
  Apply apply;
  std::string_view alias = {};  // a short name taken as well
};

struct Section {
  std::string_view heading;
  std::span<const Option> options;
};

// The member word is what alternatives reads from a row, so a table passed to it needs a member of
// that name.
struct SortWord {
  SearchOptions::Sort sort;
  std::string_view word;
};

// Sort::none has no row, so it cannot be asked for by a word; it is what remains when --sort is
// not given.
constexpr SortWord kSorts[] = {
    {SearchOptions::Sort::name, "name"},
    {SearchOptions::Sort::size, "size"},
    {SearchOptions::Sort::modified, "modified"},
};

// The words of a table as a message lists them: "a, b or c".
template <typename Row, size_t N>
std::string alternatives(const Row (&rows)[N]) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    // With the three sorts, i = 1 adds ", " and i = 2, the last, adds " or ": "name, size or
    // modified".
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += rows[i].word;
  }
  return out;
}

// Cuts the list at its commas, dropping empty pieces and the star of a leading "*.": "*.pdf,,docx"
// gives ".pdf" and "docx". The dot stays, and spaces are not trimmed.
std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  for (;;) {
    const size_t comma = list.find(',');
    // Without a comma the count is npos and substr gives all that is left, so the last piece needs
    // no case of its own.
    std::string_view piece = list.substr(0, comma);
    if (piece.starts_with("*.")) piece.remove_prefix(1);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

void setMode(Reading& r, const std::string& word) {
  if (!readNameMode(word)) return r.refuseValue(alternatives(kNameModes), word);
  r.criteria().NameMode = word;
}

// The member pointer says which bound to set, so --min-size and --max-size share this code. A
// refused text leaves the bound as it was.
void setSize(Reading& r, std::int64_t Criteria::*bound, const std::string& text) {
  const std::optional<std::int64_t> size = readSize(text);
  if (!size) return r.refuseValue("a number of bytes, with K, M or G after it if you like", text);
  r.criteria().*bound = *size;
}

constexpr std::string_view kDayForm = "a date written YYYY-MM-DD";

void setDate(Reading& r, DateField field, std::string Criteria::*bound, const std::string& text) {
  if (!readDay(text)) return r.refuseValue(kDayForm, text);
  // Both kinds of date are kept in the same From and To, with one DateField for the two. After
  // --modified-from, a --created-to would change what the first date means, so it is refused.
  if (r.dateKind && *r.dateKind != field) return r.refuse("dates of one kind only: modified or created");
  r.dateKind = field;
  r.criteria().DateField = dateFieldWord(field);
  r.criteria().*bound = text;
}

void setRecord(Reading& r, const std::string& json) {
  std::optional<Criteria> record = decodeCriteria(json);
  if (!record) {
    r.refuse(std::string(r.option) + " takes a search record in JSON, as the page sends it");
    return;
  }
  // The page's search takes a date it cannot read as no bound at all; a
  // date typed on the command line is refused instead, as the date options
  // refuse theirs.
  for (const auto& [key, date] : {std::pair{"from", &record->From}, std::pair{"to", &record->To}}) {
    // An empty date passes, being no bound. A bad one is refused before the record is moved, so
    // the criteria are still the old ones then.
    if (!date->empty() && !readDay(*date))
      return r.refuseValueOf(std::string(r.option) + "'s \"" + key + "\"", kDayForm, *date);
  }
  // Replaces the defaults of parseSearchOptions and the criteria set by earlier options, but not
  // the sort and output settings, which lie outside the record.
  r.criteria() = std::move(*record);
  // Its dates bound its kind of time, as the search reads them: a later
  // date of the other kind would silently turn them into its own.
  const Criteria& c = r.criteria();
  // Dates from earlier options went with the old record, so their kind no longer binds. A record
  // without dates leaves the kind open, and date options of either kind may follow it.
  r.dateKind.reset();
  if (!c.From.empty() || !c.To.empty()) r.dateKind = readDateField(c.DateField);
}

void setSort(Reading& r, const std::string& word) {
  for (const SortWord& known : kSorts) {
    if (known.word == word) {
      r.options.sort = known.sort;
      return;
    }
  }
  r.refuseValue(alternatives(kSorts), word);
}

// Every option, in the order the usage lists them: the usage is made from
// these entries and the arguments are read by them, so an option is added
// by its entry alone (and a field of SearchOptions for what it sets).
constexpr Option kNameOptions[] = {
    {"--name", "TEXT", "the name to look for",
     [](Reading& r, const std::string& text) { r.criteria().Name = text; }},
    {"--query", "TEXT",
     "a query as the page's name box reads it: words, \"phrases\", * and ?,\n"
     "a|b, !word, ext:pdf;docx, size:>10mb, dm:/dc:today|thisweek|2026-03|a..b,\n"
     "path:word, folder:, file:, content:\"text\" (see the README)",
     [](Reading& r, const std::string& text) { r.criteria().Query = text; }},
    {"--mode", "MODE",
     "contains (every word somewhere, the default), starts, exact, wildcard (* and ?), regex", setMode},
    {"--case", "", "match upper and lower case exactly",
     [](Reading& r, const std::string&) { r.criteria().MatchCase = true; }},
    {"--ext", "LIST", "only these extensions, e.g. pdf,docx",
     [](Reading& r, const std::string& list) { r.criteria().Exts = splitList(list); }},
    {"--exclude", "LIST", "leave out paths holding any of these texts, e.g. node_modules,.git",
     [](Reading& r, const std::string& list) { r.criteria().Exclude = list; }},
};

constexpr Option kSizeAndDateOptions[] = {
    {"--min-size", "SIZE", "at least SIZE bytes; K, M and G multiply by 1024, 1024² and 1024³",
     [](Reading& r, const std::string& text) { setSize(r, &Criteria::MinSize, text); }},
    {"--max-size", "SIZE", "at most SIZE bytes",
     [](Reading& r, const std::string& text) { setSize(r, &Criteria::MaxSize, text); }},
    {"--modified-from", "DATE", "modified on DATE or later",
     [](Reading& r, const std::string& text) { setDate(r, DateField::modified, &Criteria::From, text); }},
    {"--modified-to", "DATE", "modified on DATE or earlier",
     [](Reading& r, const std::string& text) { setDate(r, DateField::modified, &Criteria::To, text); }},
    {"--created-from", "DATE", "created on DATE or later",
     [](Reading& r, const std::string& text) { setDate(r, DateField::created, &Criteria::From, text); }},
    {"--created-to", "DATE",
     "created on DATE or earlier\n"
     "days written YYYY-MM-DD; modified and created do not go together",
     [](Reading& r, const std::string& text) { setDate(r, DateField::created, &Criteria::To, text); }},
};

constexpr Option kScopeOptions[] = {
    {"--hidden", "", "hidden and system files and folders too",
     [](Reading& r, const std::string&) { r.criteria().Hidden = true; }},
    {"--folders", "", "folders whose names match too",
     [](Reading& r, const std::string&) { r.criteria().Folders = true; }},
    {"--no-subfolders", "", "only the FOLDERs themselves, not the folders inside them",
     [](Reading& r, const std::string&) { r.criteria().Subfolders = false; }},
    {"--content", "TEXT", "only files holding TEXT (any case)",
     [](Reading& r, const std::string& text) { r.criteria().Content = text; }},
    {"--docs", "", "with --content: Word, Excel, PowerPoint, OpenDocument and PDF files by their text",
     [](Reading& r, const std::string&) { r.criteria().Docs = true; }},
    {"--ignore-accents", "",
     "names and --content TEXT compared without accents (\"reunion\" finds \"R\u00E9union\")",
     [](Reading& r, const std::string&) { r.criteria().Accents = false; }},
    {"--duplicates", "", "only files whose contents occur more than once, in groups",
     [](Reading& r, const std::string&) { r.criteria().Duplicates = true; }},
    {"--criteria", "JSON", "a search record as the page sends it; options after it change its keys",
     setRecord},
};

constexpr Option kOutputOptions[] = {
    {"--sort", "KEY",
     "name (A to Z), size (largest first) or modified (newest first);\n"
     "duplicates come in groups, the largest files first, instead",
     setSort},
    {"--json", "",
     "one JSON record per line, as the page receives them; a name or folder\n"
     "that is not UTF-8 comes again as its bytes in base64, as n64 or d64",
     [](Reading& r, const std::string&) { r.options.output = SearchOptions::Output::json; }},
    {"--count", "", "only the number of files found",
     [](Reading& r, const std::string&) { r.options.output = SearchOptions::Output::count; }},
    {"--print0", "",
     "end each path with NUL, not a line break (for xargs -0), and write it exactly;\n"
     "without it a terminal is shown each control character in a name,\n"
     "and each byte that is not UTF-8, as ?",
     [](Reading& r, const std::string&) { r.options.print0 = true; }},
    {"--show-errors", "", "say each folder that cannot be read, and why, on standard error",
     [](Reading& r, const std::string&) { r.options.showErrors = true; }},
    {"--help", "", "this text", [](Reading& r, const std::string&) { r.options.help = true; }, "-h"},
};

// Both makeUsage and findOption walk this list, so a table missing from it would be neither shown
// nor recognised. The spans refer to the tables and copy nothing.
constexpr Section kSections[] = {
    {"Names", kNameOptions},
    {"Sizes and dates", kSizeAndDateOptions},
    {"What to look through", kScopeOptions},
    {"Output", kOutputOptions},
};

constexpr std::string_view kUsageHead =
    "Usage: seekwell                              opens the search window\n"
    "       seekwell search [OPTION]... [FOLDER]...\n"
    "Finds files in the FOLDERs (default: the current folder) and prints one full path per line,\n"
    "as they are found; no window opens.\n"
    "\n";

constexpr std::string_view kUsageTail =
    "\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 on an error.\n";

// Where an option's help begins: after the indent, its names and value.
constexpr size_t kHelpColumn = 23;

std::string makeUsage() {
  std::string out(kUsageHead);
  for (const Section& section : kSections) {
    out.append(section.heading).append("\n");
    for (const Option& option : section.options) {
      std::string line = "  ";
      if (!option.alias.empty()) line.append(option.alias).append(", ");
      line.append(option.name);
      if (!option.value.empty()) line.append(" ").append(option.value);
      // "  --min-size SIZE" has 17 characters and is filled up to 23. A line of 23 or more would
      // still get one space, so that the help never touches the value.
      line.resize(std::max(kHelpColumn, line.size() + 1), ' ');
      for (const char ch : option.help) {
        line += ch;
        // Indents the next line of the help to the same column as its first.
        if (ch == '\n') line.append(kHelpColumn, ' ');
      }
      out.append(line).append("\n");
    }
  }
  out.append(kUsageTail);
  return out;
}

// Compares the whole argument, so neither "--name=x" nor a shortened name is found. The pointer
// leads into the constexpr tables and stays valid for the whole run.
const Option* findOption(std::string_view arg) {
  for (const Section& section : kSections) {
    for (const Option& option : section.options) {
      if (arg == option.name || (!option.alias.empty() && arg == option.alias)) return &option;
    }
  }
  return nullptr;
}

// The options and roots as written, before the roots are completed.
bool readArguments(const std::vector<std::string>& args, Reading& r, std::vector<std::string>& roots) {
  bool rootsOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" count as folders. After "--" everything does, which is how
    // a folder whose name begins with "-" can be given.
    if (rootsOnly || !arg.starts_with("-") || arg == "-") {
      roots.push_back(arg);
      continue;
    }
    if (arg == "--") {
      rootsOnly = true;
      continue;
    }
    const Option* option = findOption(arg);
    if (!option) {
      r.refuse("unknown option " + arg + " (see seekwell --help)");
      return false;
    }
    r.option = arg;
    static const std::string kNoValue;
    const std::string* value = &kNoValue;
    if (!option->value.empty()) {
      if (i + 1 >= args.size()) {
        r.refuse(arg + " needs a value");
        return false;
      }
      // The next argument is the value whatever it looks like: in "--name --json" the name looked
      // for is "--json". Advancing i keeps it from being read again as an option or a folder.
      value = &args[++i];
    }
    // An option given twice is applied twice, and the last one wins; lists are not joined. --help
    // only sets its flag, so the arguments after it are still read and may be refused.
    option->apply(r, *value);
    if (!r.error.empty()) return false;
  }
  return true;
}

}  // namespace

const std::string& searchUsage() {
  // Built on the first call and kept, so the reference returned stays valid.
  static const std::string usage = makeUsage();
  return usage;
}

std::optional<SearchOptions> parseSearchOptions(const std::vector<std::string>& args,
                                                const std::string& currentFolder, std::string& error) {
  Reading r;
  // Refers to the record inside r, which --criteria assigns over in place, so after readArguments
  // c shows the final values.
  Criteria& c = r.criteria();
  // The defaults must be set before the arguments are read, or they would overwrite what the
  // options chose.
  c.NameMode = nameModeWord(NameMode::contains);
  c.DateField = dateFieldWord(DateField::modified);
  c.Subfolders = true;
  std::vector<std::string> roots;
  if (!readArguments(args, r, roots)) {
    error = std::move(r.error);
    return std::nullopt;
  }
  // Tested only now because the two may come in either order, and Duplicates may also come from a
  // --criteria record.
  if (c.Duplicates && r.options.sort != SearchOptions::Sort::none) {
    error = "--sort does not go with --duplicates, whose groups come largest first";
    return std::nullopt;
  }
  if (r.options.print0 && r.options.output != SearchOptions::Output::paths) {
    error = "--print0 goes with paths only, not --json or --count";
    return std::nullopt;
  }
  // Folders typed as arguments replace those of a record, not add to them. The current folder
  // steps in only when neither names one.
  if (!roots.empty()) c.Roots = roots;
  if (c.Roots.empty()) c.Roots = {currentFolder};
  for (std::string& root : c.Roots) {
    if (root.find('\0') != std::string::npos) {
      error = "a folder's name holds a NUL character";
      return std::nullopt;
    }
    if (!isAbsolutePath(root)) root = joinPath({currentFolder, root});
  }
  // Returning a member does not move it by itself; without std::move the whole record would be
  // copied.
  return std::move(r.options);
}
