// What the corpus tests share: a scratch folder holding one program's files,
// where sdcc2dbg converts it and halv80c debugs it as a user would.
#ifndef HALV80_CORPUS_SESSION_H
#define HALV80_CORPUS_SESSION_H

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace corpus {

namespace fs = std::filesystem;

// The text in capitals, as the code pane names source files.
inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The number of the first line of `source` that holds `text`; 0 when none does.
inline int line_of(const fs::path& source, const std::string& text) {
  std::istringstream in(read_file(source));
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

// What one command printed, by the order the script typed them.
struct Reply {
  std::string command, text;
};

inline std::vector<Reply> replies(const std::string& transcript) {
  std::vector<Reply> out;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      out.push_back({line.substr(1), ""});
    } else if (!out.empty()) {
      out.back().text += line + "\n";
    }
  }
  return out;
}

// The replies of a transcript, read in order: next(command) is the reply to
// the next typing of `command` after the last one read.
class ReplyCursor {
 public:
  explicit ReplyCursor(const std::string& transcript) : all_(replies(transcript)) {}
  std::string next(const std::string& command) {
    while (at_ < all_.size() && all_[at_].command != command) ++at_;
    return at_ < all_.size() ? all_[at_++].text : "(no reply to " + command + ")";
  }

 private:
  std::vector<Reply> all_;
  std::size_t at_ = 0;
};

// The C sources of a program's folder, in name order.
inline std::vector<fs::path> c_sources(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".c") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Calls `found(file name, line number, match)` for each line of the sources
// where `mark` matches, in order.
template <typename Found>
void each_mark(const std::vector<fs::path>& sources, const std::regex& mark, Found found) {
  for (const fs::path& source : sources) {
    std::istringstream text(read_file(source));
    int number = 0;
    for (std::string line; std::getline(text, line);) {
      ++number;
      std::smatch m;
      if (std::regex_search(line, m, mark)) found(source.filename().string(), number, m);
    }
  }
}

// A mark of the sources that the host checks read: "@call NAME expr ...
// ; name ..." after a function's opening brace (the expressions at its
// first instruction, and after the ';' the locals that have no value
// there yet), "@line expr ..." at the start of a line.
struct Mark {
  bool call = false;     // at the function's first instruction; else at the line
  std::string function;  // of a call mark
  std::string file;
  int line = 0;
  std::vector<std::string> exprs;
  std::vector<std::string> unset;  // of a call mark: locals with no value yet
};

inline const std::regex kCallLineMark(R"(/\*@(call|line)\s+(.*?)\s*@\*/)");

// The marks of the sources, in order.
inline std::vector<Mark> marks_of(const std::vector<fs::path>& sources) {
  std::vector<Mark> out;
  each_mark(sources, kCallLineMark, [&](const std::string& file, int line, const std::smatch& m) {
    Mark k;
    k.call = m[1] == "call";
    k.file = file;
    k.line = line;
    std::istringstream words(m[2].str());
    bool after_semicolon = false;
    for (std::string w; words >> w;) {
      if (w == ";") after_semicolon = true;
      else (after_semicolon ? k.unset : k.exprs).push_back(w);
    }
    if (k.call && !k.exprs.empty()) {
      k.function = k.exprs.front();
      k.exprs.erase(k.exprs.begin());
    }
    out.push_back(k);
  });
  return out;
}

// Builds the program of `sources` with the host's C compiler in `dir` and
// runs it: each line where `mark` matches has the match replaced by what
// `replace` makes of it, each source begins with `declaration`, the headers
// beside the sources come along, and `functions` (C, after <stdio.h>) is
// linked in with a main that calls the program's. Returns what the program
// printed; empty, with `error` set, when the build or the run fails.
template <typename Replace>
std::string host_output(const std::vector<fs::path>& sources, const fs::path& dir, const std::regex& mark,
                        const std::string& declaration, Replace replace, const std::string& functions,
                        std::string& error) {
  fs::create_directories(dir);
  for (const fs::path& source : sources) {
    std::istringstream text(read_file(source));
    std::ofstream out(dir / source.filename());
    out << declaration << "\n";
    for (std::string line; std::getline(text, line);) {
      std::smatch m;
      if (std::regex_search(line, m, mark)) line = m.prefix().str() + replace(m) + m.suffix().str();
      out << line << "\n";
    }
  }
  for (const auto& e : fs::directory_iterator(sources.front().parent_path()))
    if (e.path().extension() == ".h") fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  std::ofstream(dir / "hc_main.c") << "#include <stdio.h>\n"
                                   << "void corpus_main(void);\n"
                                   << functions << "\n"
                                   << "int main(void) { corpus_main(); return 0; }\n";
  std::string files;
  for (const fs::path& s : sources) files += " '" + (dir / s.filename()).string() + "'";
  const std::string build = "cd '" + dir.string() + "' && cc -std=c99 -c hc_main.c -o hc_main.o > cc.txt 2>&1 && " +
                            "cc -std=c99 -funsigned-char -Dmain=corpus_main -o host" + files + " hc_main.o >> cc.txt 2>&1";
  if (std::system(build.c_str()) != 0) {
    error = "the host build failed: " + read_file(dir / "cc.txt");
    return {};
  }
  if (std::system(("cd '" + dir.string() + "' && ./host > values.txt").c_str()) != 0) {
    error = "the host run failed";
    return {};
  }
  return read_file(dir / "values.txt");
}

// One time the host met a mark: the mark and the values of the
// expressions the host computed there.
struct Meeting {
  std::size_t mark;
  std::vector<double> values;
};

// Builds and runs the host's program of `sources` with each mark of `marks`
// (as marks_of() reads them) printing the values of `host_exprs(mark)` (a
// vector of C expressions); a mark with none is met all the same. The
// meetings in the order the host had them; empty, with `error` set, when
// the build or the run fails.
template <typename HostExprs>
std::vector<Meeting> host_meetings(const std::vector<fs::path>& sources, const fs::path& dir,
                                   const std::vector<Mark>& marks, HostExprs host_exprs, std::string& error) {
  // each mark a statement that prints its expressions' values, each line "mark<TAB>value"
  std::size_t index = 0;
  const std::string printed = host_output(
      sources, dir, kCallLineMark, "void hc_value(int mark, double value); void hc_meet(int mark);",
      [&](const std::smatch&) {
        std::string call;
        const std::vector<std::string> exprs = host_exprs(marks[index]);
        for (const std::string& e : exprs) call += "hc_value(" + std::to_string(index) + ", (double)(" + e + ")); ";
        if (exprs.empty()) call += "hc_meet(" + std::to_string(index) + "); ";
        ++index;
        return call;
      },
      "void hc_value(int mark, double value) { printf(\"%d\\t%.17g\\n\", mark, value); }\n"
      "void hc_meet(int mark) { printf(\"%d\\t-\\n\", mark); }",
      error);
  if (!error.empty()) return {};
  std::vector<Meeting> out;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    const std::size_t mark = std::stoul(line.substr(0, tab));
    if (line.substr(tab + 1) == "-") {
      out.push_back({mark, {}});
      continue;
    }
    const double value = std::stod(line.substr(tab + 1));
    if (out.empty() || out.back().mark != mark || out.back().values.size() == host_exprs(marks[mark]).size())
      out.push_back({mark, {}});
    out.back().values.push_back(value);
  }
  return out;
}

// A scratch folder holding one program's files, where sdcc2dbg and halv80c run.
class Session {
 public:
  explicit Session(const std::string& program) : program_(program) {
    char templ[] = "/tmp/halv80-corpus-XXXXXX";
    if (mkdtemp(templ) == nullptr) std::abort();
    folder_ = templ;
    fs::create_directories(folder_ / "run");
  }
  ~Session() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  fs::path run() const { return folder_ / "run"; }

  // The files sdcc left for the program, and the sources beside them.
  void place(const fs::path& build, const fs::path& sources) {
    for (const char* ext : {".ihx", ".cdb", ".noi", ".map"})
      fs::copy_file(build / (program_ + ext), run() / (program_ + ext));
    for (const auto& e : fs::directory_iterator(sources))
      if (e.path().extension() == ".c" || e.path().extension() == ".h")
        fs::copy_file(e.path(), run() / e.path().filename());
  }

  // sdcc2dbg with `option` in the run folder; its exit status.
  int convert(const std::string& option) {
    const std::string line = "cd '" + run().string() + "' && '" SDCC2DBG_PATH "' " + option + " " + program_ +
                             " > '" + (folder_ / "convert.txt").string() + "' 2>&1";
    return WEXITSTATUS(std::system(line.c_str()));
  }
  std::string convert_output() const { return read_file(folder_ / "convert.txt"); }

  // halv80c with `switches`, typing `script`; the transcript.
  std::string debug(const std::string& script, const std::string& switches) {
    std::ofstream(folder_ / "script.txt", std::ios::binary) << script << "EXIT\n";
    const std::string runner = HALV80C_PATH;
    const std::string line = "cd '" + run().string() + "' && PATH='" + fs::path(runner).parent_path().string() +
                             ":" + std::getenv("PATH") + "' HALV80_REGISTRY_DIR='" + (folder_ / "registry").string() +
                             "' '" + runner + "' '" + (folder_ / "script.txt").string() + "' " + switches + " > '" +
                             (folder_ / "out.txt").string() + "' 2>&1";
    status_ = WEXITSTATUS(std::system(line.c_str()));
    return read_file(folder_ / "out.txt");
  }
  int status() const { return status_; }

 private:
  std::string program_;
  fs::path folder_;
  int status_ = 0;
};

}  // namespace corpus

#endif
