// The folder picker's rules on a file system held in memory: the listing of
// a folder, the current folder, the folder OK hands back, and the creation
// of a new one. The same cases run on the Linux and the Windows build, each
// with its own root and separator.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/shared/gui/SelectDirModel.h"

namespace {

using platform::PathDelim;
using platform::PickerEntry;
using platform::SelectDirModel;
using platform::TSelectDirOpt;
using platform::TSelectDirOpts;

#ifdef _WIN32
// The root already ends in a separator. At() and Subfolders() both depend on this and add none of
// their own after it.
const std::string kRoot = "C:\\";
#else
const std::string kRoot = "/";
#endif

// The root followed by the names, one separator between them.
std::string At(const std::vector<std::string>& names) {
  std::string path = kRoot;
  // The separator goes before the second and later names only, since the root supplies the first.
  // On Linux {"games", "data"} gives "/games/data", and an empty list gives the bare root.
  for (std::size_t i = 0; i < names.size(); ++i) path += (i ? std::string(1, PathDelim) : "") + names[i];
  return path;
}

// A tree of folders named by their full paths, and the current folder.
class MemoryFolders final : public platform::PickerFileSystem {
 public:
  // The root is there from the start, but the current folder is stored unchecked and isn't added
  // to the tree. A test that starts elsewhere must add that folder itself.
  explicit MemoryFolders(std::string current) : current_(std::move(current)) { folders_.insert(kRoot); }
  void Add(const std::vector<std::string>& names) {
    // Every leading part of the path goes in as well, so no folder lacks its parents: {"a", "b"}
    // inserts a, then a/b. Adding a shared parent again changes nothing, as the paths form a set.
    for (std::size_t length = 1; length <= names.size(); ++length)
      folders_.insert(At({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(length)}));
  }

  std::string CurrentFolder() override { return current_; }
  bool SetCurrentFolder(const std::string& folder) override {
    // The check comes before the assignment, so a refused change leaves the former current folder
    // in place.
    if (!folders_.contains(folder)) return false;
    current_ = folder;
    return true;
  }
  std::vector<std::string> Subfolders(const std::string& folder) override {
    std::vector<std::string> names;
    // The prefix must end in exactly one separator. Another one after the root would give "//" on
    // Linux, which no stored path begins with, and the root would seem empty.
    const std::string prefix = folder == kRoot ? folder : folder + PathDelim;
    // Only direct children pass: longer than the prefix, starting with it, and with no separator
    // further on. For "/games/", the path "/games/x" yields "x" while "/games/x/data" is dropped.
    // The names come out in the set's byte order.
    for (const std::string& path : folders_)
      if (path.size() > prefix.size() && path.starts_with(prefix) &&
          path.find(PathDelim, prefix.size()) == std::string::npos)
        names.push_back(path.substr(prefix.size()));
    return names;
  }
  bool IsFolder(const std::string& path) override { return folders_.contains(path); }
  bool CreateFolder(const std::string& folder) override {
    // The request is noted before the refusal is looked up, so a failed creation appears in
    // created_ too. A missing parent is not refused here; tests find the order of creation from
    // created_.
    created_.push_back(folder);
    if (refused_.contains(folder)) return false;
    folders_.insert(folder);
    return true;
  }

  std::set<std::string> refused_;     // folders whose creation fails
  std::vector<std::string> created_;  // every creation asked for, in order
 private:
  std::string current_;
  std::set<std::string> folders_;
};

constexpr TSelectDirOpts kAll{TSelectDirOpt::sdAllowCreate, TSelectDirOpt::sdPerformCreate,
                              TSelectDirOpt::sdPrompt};

// Names that are not UTF-8 (Shift-JIS "ゲーム") or have blanks at either end.
const std::string kShiftJis = "\x83\x51\x81\x5B\x83\x80";

// games/{" lead", Shift-JIS, "trail "}, games/Shift-JIS/data and x.
void AddSampleTree(MemoryFolders& system) {
  for (const std::string& name : {std::string(" lead"), kShiftJis, std::string("trail ")})
    system.Add({"games", name});
  system.Add({"games", kShiftJis, "data"});
  system.Add({"x"});
}

// Stands in for the user at the confirmation question: it counts how often the question is put and
// gives the preset answer.
struct Asked {
  int times = 0;
  bool answer = true;
};

// The callback holds a reference to asked, so asked must outlive the model. The tests declare the
// system and asked before the model, which therefore is destroyed first.
SelectDirModel MakeModel(MemoryFolders& system, TSelectDirOpts options, Asked& asked) {
  return SelectDirModel(system, options, [&asked] {
    ++asked.times;
    return asked.answer;
  });
}

TEST(SelectDirModelTest, ListsTheAncestorsThenTheSubfolders) {
  struct Case {
    std::vector<std::string> open;
    std::vector<PickerEntry> expected;  // subfolders in the system's order
  };
  // Depth counts the names below the root, and the open folder's children are one deeper than
  // itself. Siblings along the way are left out: with games open, x is not listed. Among the
  // children " lead" comes first, then "trail ", then the Shift-JIS name, whose first byte 0x83 is
  // above ASCII.
  const std::vector<Case> cases = {
      {{}, {{kRoot, kRoot, 0}, {At({"games"}), "games", 1}, {At({"x"}), "x", 1}}},
      {{"games"},
       {{kRoot, kRoot, 0},
        {At({"games"}), "games", 1},
        {At({"games", " lead"}), " lead", 2},
        {At({"games", "trail "}), "trail ", 2},
        {At({"games", kShiftJis}), kShiftJis, 2}}},
      {{"games", kShiftJis, "data"},
       {{kRoot, kRoot, 0},
        {At({"games"}), "games", 1},
        {At({"games", kShiftJis}), kShiftJis, 2},
        {At({"games", kShiftJis, "data"}), "data", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(At(c.open));
    MemoryFolders system(At(c.open));
    // The tree is filled before the model is made, because the model takes its first folder from
    // the system and must find it there.
    AddSampleTree(system);
    Asked asked;
    SelectDirModel model = MakeModel(system, kAll, asked);
    EXPECT_EQ(model.Folder(), At(c.open));
    // A wrong count ends the test here, since the loop below indexes the entries by the expected
    // size.
    ASSERT_EQ(model.Entries().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(model.Entries()[i].folder, c.expected[i].folder) << i;
      EXPECT_EQ(model.Entries()[i].name, c.expected[i].name) << i;
      EXPECT_EQ(model.Entries()[i].depth, c.expected[i].depth) << i;
    }
    EXPECT_EQ(model.Entries()[model.OpenEntry()].folder, At(c.open));
  }
}

TEST(SelectDirModelTest, EachOpenedFolderBecomesCurrentAtOnce) {
  MemoryFolders system(At({"a"}));
  system.Add({"a", kShiftJis, "b"});
  Asked asked;
  SelectDirModel model = MakeModel(system, kAll, asked);
  // The route goes down twice, jumps straight to the root and then back to a, so opening isn't
  // tied to the parent or a child of the open folder.
  const std::vector<std::string> route = {At({"a", kShiftJis}), At({"a", kShiftJis, "b"}), kRoot, At({"a"})};
  for (const std::string& folder : route) {
    EXPECT_TRUE(model.Open(folder));
    EXPECT_EQ(system.CurrentFolder(), folder);
    EXPECT_EQ(model.Folder(), folder);
  }
  // A folder that cannot be entered changes nothing.
  const std::size_t listed = model.Entries().size();
  EXPECT_FALSE(model.Open(At({"a", "gone"})));
  EXPECT_EQ(system.CurrentFolder(), At({"a"}));
  EXPECT_EQ(model.Folder(), At({"a"}));
  EXPECT_EQ(model.Entries().size(), listed);
}

TEST(SelectDirModelTest, OkHandsBackTheOpenFolderOrTheNameAsTyped) {
  const std::string s(1, PathDelim);
  struct Case {
    std::vector<std::string> open;
    std::optional<std::string> typed;  // nothing: the name box left as filled
    std::string expected;
  };
  // A typed name is taken relative to the open folder unless it starts at a root. "." and doubled
  // or trailing separators drop out, ".." goes up one level and stops at the root, so three of
  // them from games still give the root. Blanks at the ends and bytes that are not UTF-8 must
  // survive unchanged. An empty name means the open folder, just as an untouched box does.
  const std::vector<Case> cases = {
      {{"games", kShiftJis}, std::nullopt, At({"games", kShiftJis})},
      {{"games", "trail "}, std::nullopt, At({"games", "trail "})},
      {{"games", " lead"}, std::nullopt, At({"games", " lead"})},
      {{}, std::nullopt, kRoot},
      {{"games"}, "", At({"games"})},
      {{"games"}, "trail ", At({"games", "trail "})},
      {{"games"}, " lead", At({"games", " lead"})},
      {{"games"}, kShiftJis + s, At({"games", kShiftJis})},
      {{"games"}, "." + s + kShiftJis + s + s + "data", At({"games", kShiftJis, "data"})},
      {{"games", kShiftJis}, ".." + s + "trail ", At({"games", "trail "})},
      {{"games"}, ".." + s + ".." + s + "..", kRoot},
      {{"games"}, At({"x"}) + s, At({"x"})},
      {{"games"}, kRoot, kRoot},
#ifdef _WIN32
      {{"games"}, "\\x", At({"x"})},
      {{"games"}, "C:/x/", At({"x"})},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.value_or("(left as filled)"));
    MemoryFolders system(At(c.open));
    AddSampleTree(system);
    Asked asked;
    SelectDirModel model = MakeModel(system, kAll, asked);
    EXPECT_EQ(model.Confirm(c.typed), c.expected);
    EXPECT_EQ(asked.times, 0) << "an existing folder needs no question";
  }
}

TEST(SelectDirModelTest, AMissingFolderIsChosenOnlyAsTheOptionsAndTheUserAllow) {
  struct Case {
    TSelectDirOpts options;
    bool answer;
    bool chosen;
    int questions;
  };
  // Without sdAllowCreate a missing folder is refused and no question is put, even with sdPrompt
  // set. With sdAllowCreate alone it is chosen unasked, so the false answer in the third case has
  // no effect. Only the two together leave the decision to the user.
  const std::vector<Case> cases = {
      {kAll, true, true, 1},
      {kAll, false, false, 1},
      {{TSelectDirOpt::sdAllowCreate}, false, true, 0},
      {{TSelectDirOpt::sdPrompt, TSelectDirOpt::sdPerformCreate}, true, false, 0},
      {{}, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.bits);
    MemoryFolders system(At({"games"}));
    system.Add({"games"});
    Asked asked{0, c.answer};
    SelectDirModel model = MakeModel(system, c.options, asked);
    // Two levels are missing here, "new " and the one below it, yet one question covers the whole
    // path.
    const std::optional<std::string> chosen = model.Confirm("new " + std::string(1, PathDelim) + kShiftJis);
    EXPECT_EQ(chosen.has_value(), c.chosen);
    EXPECT_EQ(chosen.value_or(""), c.chosen ? At({"games", "new ", kShiftJis}) : "");
    EXPECT_EQ(asked.times, c.questions);
    EXPECT_TRUE(system.created_.empty()) << "nothing is made before the picker has closed";
  }
}

TEST(SelectDirModelTest, CreatesTheChosenFolderAndItsMissingParents) {
  struct Case {
    TSelectDirOpts options;
    std::vector<std::string> chosen;
    std::vector<std::string> created;
  };
  // Parents are created before their children, and games, which exists, is not asked for again.
  // Without sdPerformCreate nothing is made, although the folder was allowed.
  const std::vector<Case> cases = {
      {kAll,
       {"games", "new ", kShiftJis, "z"},
       {At({"games", "new "}), At({"games", "new ", kShiftJis}), At({"games", "new ", kShiftJis, "z"})}},
      {kAll, {"games"}, {}},
      {{TSelectDirOpt::sdAllowCreate, TSelectDirOpt::sdPrompt}, {"games", "new "}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(At(c.chosen));
    MemoryFolders system(At({"games"}));
    system.Add({"games"});
    Asked asked;
    SelectDirModel model = MakeModel(system, c.options, asked);
    // CreateChosen is called without a Confirm before it, so it works from the path it is given
    // and puts no question of its own.
    model.CreateChosen(At(c.chosen));
    EXPECT_EQ(system.created_, c.created);
    // This also holds for the case that creates nothing under kAll, because games was there
    // beforehand.
    EXPECT_EQ(system.IsFolder(At(c.chosen)), c.options.Has(TSelectDirOpt::sdPerformCreate));
  }
}

TEST(SelectDirModelTest, AFolderThatCannotBeMadeRaisesTheCannotCreateMessage) {
  MemoryFolders system(At({"games"}));
  system.Add({"games"});
  system.refused_.insert(At({"games", "locked"}));
  Asked asked;
  SelectDirModel model = MakeModel(system, kAll, asked);
  std::string message;
  try {
    // The refused folder is the parent of the chosen one, so the failure comes at the first of two
    // creations and must stop the second.
    model.CreateChosen(At({"games", "locked", "inner"}));
  } catch (const platform::Exception& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "ディレクトリを作成できません");
  EXPECT_EQ(system.created_, std::vector<std::string>{At({"games", "locked"})})
      << "nothing below the refused one";
}

}  // namespace
