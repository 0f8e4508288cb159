// What a POSIX system can put in the copy's way: pipes in place of files,
// links into the target, other runs' temporary files, and a view of the
// source folder through FUSE.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "copy_run.h"
#include "needed_tools.h"
#include "platform/posix_temporary.h"
#include "platform_doubles.h"
#include "run/run.h"

namespace {

using Strings = std::vector<std::string>;
const PackedDateTime kDay1 = Packed(2001, 1, 1, 0, 0, 0), kDay2 = Packed(2002, 1, 1, 0, 0, 0);

TEST_F(CopyRun, AFileThatIsNoOrdinaryFileWhenOpenedIsReportedNotWaitedFor) {
  ListFiles({{"pipe", kDay1}, {"after", kDay2}});
  unlink((source_ + "pipe").c_str());
  ASSERT_EQ(mkfifo((source_ + "pipe").c_str(), 0644), 0);
  RunDialog();  // never ends if the pipe is opened to be read
  EXPECT_EQ(testfs::Names(target_), Strings{"00001_2002_01_01_00_00_after"});
  ASSERT_EQ(Report.copyFailures.size(), 1u);
  EXPECT_EQ(Report.copyFailures[0].name, "pipe");
  EXPECT_EQ(Report.copyFailures[0].reason, "not an ordinary file");
}

// A pipe put in a file's place after the scan is looked at, never opened: a
// writer that waits for a reader goes on waiting, its data kept.
TEST_F(CopyRun, APipeSwappedInIsNotOpenedSoItsWriterStillWaits) {
  ListFiles({{"pipe", kDay1}, {"after", kDay2}});
  const std::string pipe = source_ + "pipe";
  unlink(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::atomic<bool> writing{false};
  std::thread writer([&] {
    int fd = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
    writing = true;
    if (fd >= 0) close(fd);
  });
  RunDialog();
  usleep(100000);
  EXPECT_FALSE(writing) << "the copy opened the pipe and let its writer go";
  close(open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));  // lets the writer go
  writer.join();
  EXPECT_EQ(testfs::Names(target_), Strings{"00001_2002_01_01_00_00_after"});
  ASSERT_EQ(Report.copyFailures.size(), 1u);
  EXPECT_EQ(Report.copyFailures[0].reason, "not an ordinary file");
}

TEST_F(CopyRun, ACopyNeverReplacesTheFileThatASourceLinkLeadsTo) {
  // The first copy's name is taken by a file that a listed link leads to.
  std::string taken = target_ + "00000_2001_01_01_00_00_a";
  testfs::WriteFile(taken, "precious");
  ASSERT_EQ(symlink(taken.c_str(), (source_ + "link").c_str()), 0);
  testfs::WriteFile(source_ + "a", "a");
  BuildList({{"a", kDay1}, {"link", kDay2}});
  RunDialog();
  EXPECT_EQ(testfs::ReadFile(taken), "precious");
  EXPECT_EQ(testfs::ReadFile(target_ + "00001_2002_01_01_00_00_link"), "precious");
  ASSERT_EQ(Report.copyFailures.size(), 1u);
  EXPECT_EQ(Report.copyFailures[0].name, "a");
  EXPECT_EQ(Report.copyFailures[0].reason, "its new name is held by a file of the source, which is kept");
}

// Set-user-ID, set-group-ID and sticky do not travel into a copy, which is
// now of another owner, and which some file systems refuse with them.
TEST_F(CopyRun, ACopyKeepsOnlyThePlainPermissions) {
  ListFiles({{"tool", kDay1}});
  ASSERT_EQ(chmod((source_ + "tool").c_str(), 07755), 0);
  RunDialog();
  struct stat copy;
  ASSERT_EQ(stat((target_ + "00000_2001_01_01_00_00_tool").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mode & 07777, 0755u);
}

// A second run (No at the clear prompt) never takes a listed file for its
// copy, though it shows the source's size and time: a link to the source
// under the copy's name is replaced by a copy, the link alone; the source's
// own file under the copy's name (a second name of it) is not replaced, and
// told.
TEST_F(CopyRun, ASecondRunNeverTakesTheSourceForItsCopy) {
  ListFiles({{"a", kDay1}, {"b", kDay2}});
  const std::string a = target_ + "00000_2001_01_01_00_00_a", b = target_ + "00001_2002_01_01_00_00_b";
  ASSERT_EQ(symlink((source_ + "a").c_str(), a.c_str()), 0);
  ASSERT_EQ(link((source_ + "b").c_str(), b.c_str()), 0);
  RunDialog();
  struct stat entry;
  ASSERT_EQ(lstat(a.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISREG(entry.st_mode));
  EXPECT_EQ(testfs::ReadFile(a), "content of a");
  EXPECT_EQ(testfs::ReadFile(source_ + "a"), "content of a");
  EXPECT_EQ(testfs::ReadFile(source_ + "b"), "content of b");
  EXPECT_EQ(Report.kept, 0u);
  EXPECT_EQ(RunEndLine(), "Done: 1 of 2 files copied and verified on the disk.");
  EXPECT_EQ(RunFailures(),
            "1 of 2 files could not be copied:\nb: its new name is held by a file of the source, which is kept");
}

TEST_F(CopyRun, AFileWithHolesIsCopiedWithItsHoles) {
  // Data at the start and in the middle, holes between and at the end.
  const off_t mib = 1 << 20;
  int fd = open((source_ + "sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
  ASSERT_EQ(pwrite(fd, "middle", 6, 5 * mib), 6);
  ASSERT_EQ(ftruncate(fd, 12 * mib), 0);
  close(fd);
  struct stat source, copy;
  ASSERT_EQ(stat((source_ + "sparse").c_str(), &source), 0);
  if (source.st_blocks * 512 >= source.st_size) GTEST_SKIP() << "this file system keeps no holes";
  BuildList({{"sparse", kDay1}});
  RunDialog();
  const std::string copied = target_ + "00000_2001_01_01_00_00_sparse";
  ASSERT_EQ(stat(copied.c_str(), &copy), 0);
  EXPECT_EQ(copy.st_size, 12 * mib);
  EXPECT_LT(copy.st_blocks * 512, mib);  // not the 12 MiB that a copy of the zeros takes
  EXPECT_TRUE(testfs::ReadFile(copied) == testfs::ReadFile(source_ + "sparse"));
}

TEST_F(CopyRun, OnlyLeftoversOfEndedRunsGo) {
  const std::string ended[] = {".tavro-copy-aB3dE5fG7hJ9", ".tavro-probe-000000000000"};
  // Not the program's own form; changed a moment ago (a run still going,
  // whose lock another path does not see); locked; another user's; no
  // ordinary file.
  const std::string kept[] = {".tavro-copy-notes.txt", ".tavro-copy-fresh0fresh0", ".tavro-copy-locked0locke",
                              ".tavro-copy-0ther0user00", ".tavro-probe-fifo00fifo00", ".tavro-copy-link00link00"};
  const int64_t now = time(nullptr), hour = 3600;
  for (const std::string& name : ended) testfs::WriteFile(target_ + name, "half a copy");
  for (const std::string& name : kept) testfs::WriteFile(target_ + name, "half a copy");
  testfs::SetTimes(target_ + kept[1], now + 2 * hour, now + 2 * hour);
  int locked = open((target_ + kept[2]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(locked, LOCK_EX), 0);
  bool root = chown((target_ + kept[3]).c_str(), 65534, 65534) == 0;
  unlink((target_ + kept[4]).c_str());
  ASSERT_EQ(mkfifo((target_ + kept[4]).c_str(), 0600), 0);
  unlink((target_ + kept[5]).c_str());
  ASSERT_EQ(symlink((target_ + kept[2]).c_str(), (target_ + kept[5]).c_str()), 0);
  ListFiles({{"a", kDay1}});
  MoveClock(2 * hour);  // every file but the fresh one is two hours old now
  RunDialog();
  MoveClock(0);
  close(locked);
  Strings expected(std::begin(kept), std::end(kept));
  if (!root) expected.erase(expected.begin() + 3);
  expected.push_back("00000_2001_01_01_00_00_a");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testfs::Names(target_), expected);
  // What a power cut left ten minutes ago goes where this run holds the
  // folder on a local disk; while another run holds it, the hour decides.
  const std::string cut = ".tavro-copy-tenMinutes00";
  testfs::WriteFile(target_ + cut, "half a copy");
  testfs::SetTimes(target_ + cut, now + 2 * hour - 600, now + 2 * hour - 600);
  int held = open(target_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (bool otherRun : {true, false}) {
    SCOPED_TRACE(otherRun ? "another run holds the folder" : "the run holds the folder");
    if (otherRun) ASSERT_EQ(flock(held, LOCK_EX), 0);
    else close(held);
    MoveClock(2 * hour);
    RunDialog();
    MoveClock(0);
    EXPECT_EQ(testfs::Exists(target_ + cut), otherRun);
  }
}

// A run holds its target for itself: a second run into a folder that another
// run holds is told so before anything there is touched, even where it was
// asked to empty it; once the other run has ended, however, the folder is free.
TEST(HeldFolders, ASecondRunIntoAFolderAnotherRunHoldsTouchesNothing) {
  script::Reset();
  std::string source = testfs::NewFolder(), target = testfs::NewFolder();
  testfs::WriteFile(source + "a.jpg", "a");
  testfs::WriteFile(target + "00000_2001_01_01_00_00_old.jpg", "the other run's copy");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t other = fork();
  if (other == 0) {
    int fd = open(target.c_str(), O_RDONLY | O_DIRECTORY);
    ssize_t told = flock(fd, LOCK_EX) == 0 ? write(ready[1], "x", 1) : 0;
    pause();
    _exit(told == 1 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes, kAnswerOk});
  EXPECT_EQ(RunProgram(nullptr), 6);
  EXPECT_EQ(script::EventsStartingWith("message|"),
            Strings{"message|Fehler|Another run is copying into this folder.|1|error|1"});
  EXPECT_EQ(testfs::Names(target), Strings{"00000_2001_01_01_00_00_old.jpg"});
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  script::Reset();
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes});
  EXPECT_EQ(RunProgram(nullptr), 0);
  EXPECT_EQ(testfs::Names(target).size(), 1u);
  close(ready[0]);
  close(ready[1]);
  testfs::RemoveTree(source);
  testfs::RemoveTree(target);
}

// A signal's handler takes the name of the copy in hand whole while the
// worker changes it (and the thread checker sees every read ordered).
TEST(CopyInHand, ASignalRemovesTheCopiesNotedNeverAHalfWrittenName) {
  // The third name is the first's tail begun and the second's ended, as a
  // handler that read a note while it changed would take it.
  const std::string folder = testfs::NewFolder(), names[] = {".tavro-copy-aaaaaaaaaaaa", ".tavro-copy-bbbbbbbbbbbb",
                                                             ".tavro-copy-aaaaaaaabbbb"};
  int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // One copy is noted at every moment: the next before the last goes.
    int last = NoteTemporary(held, names[1].c_str());
    for (int i = 0; !done; i++, std::this_thread::yield()) {
      const int next = NoteTemporary(held, names[i % 2].c_str());
      ForgetTemporary(last);
      last = next;
    }
    ForgetTemporary(last);
  });
  int torn = 0, removed = 0;
  for (int round = 0; round < 300; round++) {
    for (const std::string& name : names) testfs::WriteFile(folder + name, "half");
    DiscardCopyInProgress();
    torn += !testfs::Exists(folder + names[2]);
    removed += testfs::Names(folder).size() < 3;
  }
  done = true;
  worker.join();
  close(held);
  testfs::RemoveTree(folder);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(removed, 0) << "the handler never met a noted copy";
}

// The copy's stamp of midnight UTC on that day of January 2001 in local time,
// by the bias of the zone in force now, as the run converts every time.
std::string LocalStamp(unsigned day) {
  time_t now = time(nullptr), seconds;
  struct tm fields;
  seconds = testfs::UnixTime(2001, 1, day, 0, 0, 0) + localtime_r(&now, &fields)->tm_gmtoff;
  char text[32];
  strftime(text, sizeof text, "%Y_%m_%d_%H_%M_", gmtime_r(&seconds, &fields));
  return text;
}

// A view of the source folder through FUSE has an identity of its own.
class SourceView : public ::testing::Test {
 protected:
  void SetUp() override {
    NEED_TOOLS({"bindfs", "bindfs"}, {"fusermount3", "fuse3"});
    script::Reset();
    source_ = testfs::NewFolder();
    view_ = testfs::NewFolder();
    for (unsigned day : {1, 2}) {
      std::string name = day == 1 ? "a.jpg" : "b.jpg";
      testfs::WriteFile(source_ + name, name);
      testfs::SetTimes(source_ + name, testfs::UnixTime(2020, 1, 1, 0, 0, 0), testfs::UnixTime(2001, 1, day, 0, 0, 0));
    }
    if (system(("bindfs '" + source_ + "' '" + view_ + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "bindfs cannot make a FUSE view here";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_ && system(("fusermount3 -u '" + view_ + "' 2>/dev/null || umount '" + view_ + "'").c_str()) != 0)
      ADD_FAILURE() << "the view stays mounted";
    for (const std::string& folder : {view_, source_})
      if (!folder.empty()) testfs::RemoveTree(folder);
  }
  std::string source_, view_;
  bool mounted_ = false;
};

TEST_F(SourceView, ClearingThroughItDeletesNoSourceFileAndLeavesNoProbe) {
  HeldFolder source = {kNotHeld, {}, ""}, view = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(source_.c_str(), &source), kNoError);
  ASSERT_EQ(HoldFolder(view_.c_str(), &view), kNoError);
  FileError probe;
  EXPECT_EQ(CompareFolders(source, view, &probe), kSameFolder);
  EXPECT_EQ(CompareFolders(view, source, &probe), kSameFolder);
  LetGoFolder(&source);
  LetGoFolder(&view);
  script::AnswerFolders({{true, source_}, {true, view_}});
  script::AnswerMessages({kAnswerYes, kAnswerOk});
  EXPECT_EQ(RunProgram(nullptr), 6);
  EXPECT_EQ(script::EventsStartingWith("message|Fehler|"),
            Strings{"message|Fehler|The target folder was not emptied: it is the source folder.|1|error|1"});
  EXPECT_EQ(testfs::Names(source_),
            (Strings{"00000_" + LocalStamp(1) + "a.jpg", "00001_" + LocalStamp(2) + "b.jpg", "a.jpg", "b.jpg"}));
  EXPECT_EQ(testfs::ReadFile(source_ + "a.jpg"), "a.jpg");
}

TEST(Clearing, KeepsAListedFileReachedThroughAnotherNameOrALongPath) {
  script::Reset();
  std::string top = testfs::NewFolder(), target = testfs::NewFolder();
  // The source's path and a link's name are long enough that together they
  // pass every buffer of a composed path but the folder's and the name's.
  std::string source = top + std::string(200, 's') + "/";
  testfs::MakeFolder(source);
  testfs::WriteFile(source + "a.jpg", "a");
  ASSERT_EQ(link((source + "a.jpg").c_str(), (target + "same.jpg").c_str()), 0);
  testfs::WriteFile(target + "linked.jpg", "linked");
  ASSERT_EQ(symlink((target + "linked.jpg").c_str(), (source + std::string(150, 'l')).c_str()), 0);
  testfs::WriteFile(target + "old.jpg", "old");
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes});
  RunProgram(nullptr);
  EXPECT_TRUE(testfs::Exists(target + "same.jpg"));
  EXPECT_EQ(testfs::ReadFile(target + "linked.jpg"), "linked");
  EXPECT_FALSE(testfs::Exists(target + "old.jpg"));
  testfs::RemoveTree(target);
  testfs::RemoveTree(top);
}

// The run holds the target it was given: a folder of another user's, renamed
// and replaced by a link to the runner's own files while the clear prompt
// waits, leaves those files alone; nothing is deleted or copied anywhere.
TEST(HeldFolders, ATargetSwappedForALinkWhileThePromptWaitsIsNeitherEmptiedNorWritten) {
  script::Reset();
  std::string top = testfs::NewFolder(), source = testfs::NewFolder();
  std::string shared = top + "shared/", target = shared + "photos/", own = top + "own/";
  for (const std::string& folder : {shared, target, own}) testfs::MakeFolder(folder);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
  }
  testfs::WriteFile(own + "precious.jpg", "precious");
  testfs::WriteFile(source + "a.jpg", "a");
  testfs::WriteFile(source + "b.jpg", "b");
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes, kAnswerOk});
  script::AtNextMessage([&] {
    ASSERT_TRUE(testfs::Rename(target, shared + "renamed"));
    ASSERT_EQ(symlink(own.c_str(), (shared + "photos").c_str()), 0);
  });
  EXPECT_EQ(RunProgram(nullptr), 6);
  EXPECT_EQ(testfs::Names(own), Strings{"precious.jpg"});
  EXPECT_TRUE(testfs::Names(shared + "renamed").empty());
  EXPECT_EQ(script::EventsStartingWith("message|Fehler|"),
            Strings{"message|Fehler|The target folder was not emptied: its path no longer leads to the folder that "
                    "was chosen.\nThe target folder is gone: 2 files were not copied.|1|error|1"});
  testfs::RemoveTree(top);
  testfs::RemoveTree(source);
}

// A source the user may enter but not list is no empty folder: the run says
// so, and nothing in the target is touched.
TEST(SourceFolder, OneThatCannotBeListedIsToldBeforeTheTargetIsTouched) {
  script::Reset();
  std::string top = testfs::NewFolder(), source = top + "photos/", target = testfs::NewFolder();
  testfs::MakeFolder(source);
  testfs::WriteFile(source + "a.jpg", "a");
  testfs::WriteFile(target + "old.jpg", "old");
  for (const std::string& folder : {top, source}) chmod(folder.c_str(), 0711);
  chmod(target.c_str(), 0777);
  chmod((target + "old.jpg").c_str(), 0666);
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes, kAnswerOk});
  // Root may list any folder: the run is made as nobody.
  EXPECT_EXIT((geteuid() != 0 || (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0))
                  ? exit(RunProgram(nullptr))
                  : exit(99),
              ::testing::ExitedWithCode(6), "Fehler.*The source folder could not be read: Permission denied");
  EXPECT_EQ(testfs::ReadFile(target + "old.jpg"), "old");
  testfs::RemoveTree(target);
  testfs::RemoveTree(top);
}

// File systems of the tests' own, each mounted on a new folder, all unmounted
// and removed at the end; mounting needs root.
class FileSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting file systems needs root";
    NEED_TOOLS({"losetup", "mount"}, {"mkfs.ext4", "e2fsprogs"}, {"mkfs.exfat", "exfatprogs"},
               {"mount.exfat-fuse", "exfat-fuse"}, {"fusermount3", "fuse3"}, {"fusefat", "fusefat"},
               {"mkfs.vfat", "dosfstools"}, {"pkill", "procps"}, {"/usr/bin/python3", "python3-fusepy", "fusepy"});
    work_ = testfs::NewFolder();
  }
  void TearDown() override {
    for (auto point = points_.rbegin(); point != points_.rend(); ++point)
      if (system(("umount '" + *point + "' 2>/dev/null || fusermount3 -u '" + *point + "'").c_str()) != 0)
        ADD_FAILURE() << *point << " stays mounted";
    for (const std::string& device : devices_)
      if (system(("losetup -d " + device).c_str()) != 0) ADD_FAILURE() << device << " stays attached";
    if (!work_.empty()) testfs::RemoveTree(work_);
  }
  // Mounts with the command (which takes the mount point last) on a new folder.
  std::string Mount(const std::string& name, const std::string& command) {
    std::string point = work_ + name;
    testfs::MakeFolder(point);
    if (system((command + " '" + point + "' >/dev/null").c_str()) != 0) ADD_FAILURE() << "cannot mount " << name;
    else points_.push_back(point);
    return point + "/";
  }
  std::string Tmpfs(const std::string& name, const std::string& options) {
    return Mount(name, "mount -t tmpfs -o " + options + " tavro-test");
  }
  // An exFAT file system in a file, through exfat-fuse, which wants a block device.
  std::string Exfat(const std::string& name) {
    std::string image = work_ + name + ".img", device = image + ".device";
    if (system(("truncate -s 32M " + image + " && mkfs.exfat " + image + " >/dev/null && losetup -f --show " +
                image + " >" + device).c_str()) != 0)
      ADD_FAILURE() << "cannot make " << image;
    std::string loop = testfs::ReadFile(device);
    loop = loop.substr(0, loop.find('\n'));
    devices_.push_back(loop);
    return Mount(name, "mount.exfat-fuse " + loop);
  }
  std::string Ext4(const std::string& name) {
    std::string image = work_ + name + ".img";
    if (system(("truncate -s 16M " + image + " && mkfs.ext4 -q " + image).c_str()) != 0) ADD_FAILURE();
    return Mount(name, "mount -o loop " + image);
  }
  // A FAT32 card in a file, through fusefat, which sets no permissions (and
  // keeps local times in a zone of its own: UTC here).
  std::string Fat(const std::string& name) {
    std::string image = work_ + name + ".img";
    if (system(("truncate -s 40M " + image + " && mkfs.vfat -F 32 " + image + " >/dev/null").c_str()) != 0)
      ADD_FAILURE() << "cannot make " << image;
    return Mount(name, "env TZ=UTC fusefat -o rw+ " + image);
  }
  std::string View(const std::string& name, const std::string& folder, const std::string& mode) {
    return Mount(name, "/usr/bin/python3 " TAVRO_FUSE_VIEW " " + mode + " '" + folder + "'");
  }
  // An ext4 disk in a file that a loop device reaches through a view (one of
  // its disk- modes), mounted.
  std::string DiskOnView(const std::string& name, const std::string& mode) {
    std::string real = work_ + name + "-image/";
    testfs::MakeFolder(real);
    std::string image = View(name + "-view", real, mode) + "disk.img";
    if (system(("truncate -s 64M '" + image + "' && mkfs.ext4 -q -b 4096 '" + image + "'").c_str()) != 0)
      ADD_FAILURE() << "cannot make " << image;
    return Mount(name, "mount -o loop '" + image + "'");
  }
  // Photos whose every block of 4 KiB begins with the mark that the disk
  // views look for, each a day younger than the one before.
  static void MarkedPhotos(const std::string& folder, int count) {
    for (int i = 1; i <= count; i++) {
      std::string content;
      for (int block = 0; block < 16; block++) content += (kMark + std::to_string(i * 100 + block)).append(4096, '.').substr(0, 4096);
      testfs::WriteFile(folder + "img_" + std::to_string(i) + ".jpg", content);
      testfs::SetTimes(folder + "img_" + std::to_string(i) + ".jpg", testfs::UnixTime(2024, 1, 1, 0, 0, 0),
                       testfs::UnixTime(2023, 12, i, 10, 0, 0));
    }
  }
  static constexpr const char* kMark = "TAVRO-MARK";

  // Photos number from to number to, each a day younger than the one before.
  static void Photos(const std::string& folder, int from, int to) {
    for (int i = from; i <= to; i++) {
      testfs::WriteFile(folder + "img_" + std::to_string(i) + ".jpg", "photo " + std::to_string(i));
      testfs::SetTimes(folder + "img_" + std::to_string(i) + ".jpg", testfs::UnixTime(2024, 1, 1, 0, 0, 0),
                       testfs::UnixTime(2023, 12, i, 10, 0, 0));
    }
  }
  static int RunWithYes(const std::string& source, const std::string& target) {
    script::Reset();
    script::AnswerFolders({{true, source}, {true, target}});
    script::AnswerMessages({kAnswerYes, kAnswerOk});
    return RunProgram(nullptr);
  }

  std::string work_;
  Strings points_, devices_;
};

// A file that keeps growing is copied only as long as it was when it was
// opened, so that a writer that never stops cannot hold the copy, or a stop,
// for ever; and since what was read is neither version of it, no copy of it
// stands: it is tried again, then told.
TEST_F(FileSystems, AFileThatKeepsChangingHasNoCopyAndIsTold) {
  std::string real = work_ + "real/", target = work_ + "target/";
  testfs::MakeFolder(real);
  testfs::MakeFolder(target);
  testfs::WriteFile(real + "live.log", "log");
  std::string view = View("view", real, "grow=live.log");
  script::Reset();
  script::AnswerFolders({{true, view}, {true, target}});
  script::AnswerMessages({kAnswerNo});
  EXPECT_EQ(RunProgram(nullptr), 6);
  EXPECT_TRUE(testfs::Names(target).empty());
  EXPECT_EQ(script::EventsStartingWith("message|Fehler|"),
            Strings{"message|Fehler|1 of 1 files could not be copied:\nlive.log: changed while it was copied|1|error|1"});
  EXPECT_EQ(script::EventsStartingWith("end|"), Strings{"end|Done: 0 of 1 files copied."});
}

// Fresh file systems number their files alike from the start, and a copy
// keeps its source's size and time: only the volume tells an old copy from a
// listed file.
TEST_F(FileSystems, YesClearsTheOldCopiesOnFreshFileSystems) {
  for (bool exfat : {false, true}) {
    SCOPED_TRACE(exfat ? "a camera card and a stick, exFAT through FUSE" : "two fresh tmpfs");
    std::string card = exfat ? Exfat("card") : Tmpfs("card1", "size=4m");
    std::string stick = exfat ? Exfat("stick") : Tmpfs("stick1", "size=4m");
    std::string source = card + "DCIM/", target = stick + "Photos/";
    testfs::MakeFolder(source);
    testfs::MakeFolder(target);
    Photos(source, 2, 5);
    EXPECT_EQ(RunWithYes(source, target), 0);
    Photos(source, 1, 1);  // older than the others: every sequence number moves
    EXPECT_EQ(RunWithYes(source, target), 0) << script::Events().back();
    Strings names = testfs::Names(target);
    ASSERT_EQ(names.size(), 5u);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(names[i].substr(0, 6), "0000" + std::to_string(i) + "_");
      EXPECT_EQ(names[i].substr(names[i].size() - 9), "img_" + std::to_string(i + 1) + ".jpg");
    }
  }
}

// A disk that gives back other bytes than it was given shows in the check,
// also where another program maps every copy as it appears (a viewer, a
// thumbnailer): what stays in memory is read past it, never taken for the
// disk's.
TEST_F(FileSystems, ADiskThatGivesBackOtherBytesShowsAlsoWhereAnotherProgramMapsTheCopies) {
  std::string source = work_ + "card/";
  testfs::MakeFolder(source);
  MarkedPhotos(source, 8);
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "another program maps every copy" : "no other program");
    std::string target = DiskOnView(mapped ? "mapped" : "alone", std::string("disk-lies=") + kMark);
    script::Reset();
    script::AnswerFolders({{true, source}, {true, target}});
    script::AnswerMessages({kAnswerNo, kAnswerOk});
    pid_t viewer = -1;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Once the copies stand, before the check begins: the viewer maps each
    // and reads it, and keeps it mapped.
    if (mapped)
      script::AtCaption("Verify File No: 1 of 8", [&] {
        std::vector<std::string> paths;
        for (const std::string& name : testfs::Names(target))
          if (name[0] == '0') paths.push_back(target + name);
        if ((viewer = fork()) == 0) {
          unsigned seen = 0;
          for (const std::string& path : paths) {
            int fd = open(path.c_str(), O_RDONLY);
            const char* map = static_cast<const char*>(mmap(nullptr, 65536, PROT_READ, MAP_SHARED, fd, 0));
            for (int at = 0; map != MAP_FAILED && at < 65536; at += 4096) seen += map[at] == 'T';
          }
          ssize_t told = write(ready[1], &seen, sizeof seen);
          pause();
          _exit(told == sizeof seen ? 0 : 1);
        }
        unsigned seen = 0;
        EXPECT_EQ(read(ready[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
        EXPECT_EQ(seen, 8u * 16) << "the viewer saw the copies in memory, whole";
      });
    EXPECT_EQ(RunProgram(nullptr), 6);
    if (viewer > 0) kill(viewer, SIGKILL), waitpid(viewer, nullptr, 0);
    EXPECT_EQ(viewer > 0, mapped);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(script::EventsStartingWith("end|"), Strings{"end|Done: 0 of 8 files copied."});
    Strings told = script::EventsStartingWith("message|Fehler|8 of 8 files could not be copied:\nimg_1.jpg: the copy on "
                                              "the disk differs from the source");
    EXPECT_EQ(told.size(), 1u) << script::Events().back();
    EXPECT_TRUE(testfs::Names(target).empty() || testfs::Names(target) == Strings{"lost+found"});
  }
}

// The flush of the copies reports an error the disk met since the run
// began, also one that another program's flush saw first; the copies it may
// have touched are not named.
TEST_F(FileSystems, AFlushErrorAnotherProgramSawFirstIsStillTold) {
  std::string source = work_ + "card/";
  testfs::MakeFolder(source);
  MarkedPhotos(source, 3);
  Photos(source, 4, 4);  // unmarked, and the last: written whole
  std::string target = DiskOnView("failing", std::string("disk-fails=") + kMark);
  script::Reset();
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerNo, kAnswerOk});
  script::AtPosition(3, [&] { EXPECT_NE(system(("sync -f '" + target + "' 2>/dev/null").c_str()), 0); });
  EXPECT_EQ(RunProgram(nullptr), 6);
  Strings told = script::EventsStartingWith("message|Fehler|");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("\nThe copies could not all be written to the disk: Input/output error|"), std::string::npos)
      << told[0];
  EXPECT_EQ(script::EventsStartingWith("end|"), Strings{"end|Done: 0 of 4 files copied."});
}

// A source cut short while it is copied is copied again as it is now: the
// copy is whole, never the part of the old content read before the cut.
TEST_F(FileSystems, ASourceCutShortWhileItIsCopiedIsCopiedAgainAsItIsNow) {
  std::string real = work_ + "real/", target = work_ + "target/";
  testfs::MakeFolder(real);
  testfs::MakeFolder(target);
  std::string video;
  for (int i = 0; video.size() < (8u << 20); i++) video += std::to_string(i) + ",";
  testfs::WriteFile(real + "clip.mp4", video);
  testfs::SetTimes(real + "clip.mp4", testfs::UnixTime(2024, 1, 1, 0, 0, 0), testfs::UnixTime(2023, 12, 1, 10, 0, 0));
  std::string view = View("view", real, "shrink=clip.mp4");
  script::Reset();
  script::AnswerFolders({{true, view}, {true, target}});
  script::AnswerMessages({kAnswerNo});
  EXPECT_EQ(RunProgram(nullptr), 0);
  Strings names = testfs::Names(target);
  ASSERT_EQ(names.size(), 1u);
  const std::string copy = testfs::ReadFile(target + names[0]);
  EXPECT_EQ(copy.size(), 1u << 20);
  EXPECT_TRUE(copy == video.substr(0, 1 << 20)) << "the copy is not the source as it is now";
  EXPECT_EQ(script::EventsStartingWith("end|"), Strings{"end|Done: 1 of 1 files copied and verified on the disk."});
}

// A view with file numbers of its own may show the source under the target's
// path, or the target under the source's: clearing keeps every source file,
// and the run tells what it left undone.
TEST_F(FileSystems, NoSourceFileIsLostThroughAViewWithNumbersOfItsOwn) {
  struct Case {
    const char* what;
    const char* mode;
    bool sourceIsView, noFreeFiles;
    const char* told;
  } const cases[] = {
      {"target a view that hides dot names", "hide-dots", false, false, "was not emptied: it is the source"},
      {"target a view that refuses dot names", "refuse-dots", false, false, "could not be told apart"},
      {"target a view of a file system without free files", "plain", false, true, "could not be told apart"},
      {"source a view that hides dot names", "hide-dots", true, false, "3 files were kept in the target"},
  };
  int row = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::string tag = std::to_string(row++);
    std::string real = test.noFreeFiles ? Tmpfs("full" + tag, "nr_inodes=4") : work_ + "real" + tag + "/";
    testfs::MakeFolder(real);
    Photos(real, 1, 3);
    std::string view = View("view" + tag, real, test.mode);
    EXPECT_EQ(test.sourceIsView ? RunWithYes(view, real) : RunWithYes(real, view), 6);
    for (int i = 1; i <= 3; i++)
      EXPECT_EQ(testfs::ReadFile(real + "img_" + std::to_string(i) + ".jpg"), "photo " + std::to_string(i));
    for (const std::string& name : testfs::Names(real)) EXPECT_NE(name.compare(0, 13, ".tavro-probe-"), 0) << name;
    Strings told = script::EventsStartingWith("message|Fehler|");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(test.told), std::string::npos) << told[0];
  }
}

// Where the target's file system has no unnamed files (FUSE, some network
// file systems), each copy is made under a temporary name instead.
TEST_F(FileSystems, WithoutUnnamedFilesCopiesAreMadeUnderATemporaryName) {
  std::string source = work_ + "card/", real = work_ + "real/";
  testfs::MakeFolder(source);
  testfs::MakeFolder(real);
  Photos(source, 1, 2);
  std::string target = View("view", real, "plain");
  script::Reset();
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerNo});
  EXPECT_EQ(RunProgram(nullptr), 0);
  EXPECT_EQ(testfs::Names(real), (Strings{"00000_2023_12_01_12_00_img_1.jpg", "00001_2023_12_02_12_00_img_2.jpg"}));
}

// File systems that keep no permissions (FAT cards, phones, some shares)
// refuse to set them: the copies stand all the same, their content and last
// write time right.
TEST_F(FileSystems, CopiesStandWhereTheFileSystemKeepsNoPermissions) {
  std::string source = work_ + "card/";
  testfs::MakeFolder(source);
  Photos(source, 1, 3);
  for (bool fat : {true, false}) {
    SCOPED_TRACE(fat ? "a FAT32 card through fusefat" : "a view that refuses permissions");
    std::string folder = work_ + "real/";
    for (const std::string& made : {folder, folder + "Photos/"})
      if (!fat) testfs::MakeFolder(made);
    std::string target = (fat ? Fat("fat") : View("modes", folder, "no-modes")) + "Photos/";
    if (fat) testfs::MakeFolder(target);
    EXPECT_EQ(RunWithYes(source, target), 0) << script::Events().back();
    Strings names = testfs::Names(target);
    ASSERT_EQ(names.size(), 3u);
    for (int i = 1; i <= 3; i++) {
      std::string name = names[i - 1], original = source + "img_" + std::to_string(i) + ".jpg";
      EXPECT_EQ(testfs::ReadFile(target + name), testfs::ReadFile(original)) << name;
      EXPECT_EQ(testfs::WriteTime(target + name), testfs::WriteTime(original)) << name;
    }
  }
}

// A target that cannot be written at all is told for what it is, not as one
// that could not be told apart from the source.
TEST_F(FileSystems, AReadOnlyTargetIsToldAsOneThatCannotBeWritten) {
  std::string source = work_ + "card/", target = Tmpfs("ro", "ro,size=1m");
  testfs::MakeFolder(source);
  Photos(source, 1, 2);
  EXPECT_EQ(RunWithYes(source, target), 6);
  Strings told = script::EventsStartingWith("message|Fehler|");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("message|Fehler|The target folder was not emptied: it cannot be written to: Read-only file "
                          "system.\n2 of 2 files could not be copied:", 0), 0u) << told[0];
}

// Cards and sticks fail in ways that only a read from the disk shows: a copy
// that reads back different is removed and told, one that cannot be read
// back is told, and the end says how many were verified.
TEST_F(FileSystems, ACopyThatReadsBackDifferentFromTheDiskIsRemovedAndTold) {
  struct Case {
    const char* what;
    const char* mode;
    const char* told;
    const char* end;
  } const cases[] = {
      {"a card that returns other bytes", "corrupt=img_2", "img_2.jpg: the copy on the disk differs from the source",
       "Done: 2 of 3 files copied and verified on the disk."},
      {"a copy that cannot be read back", "unreadable=img_2", "1 copy could not be verified on the disk:\nimg_2.jpg: "
       "Input/output error", "Done: 3 of 3 files copied, 2 verified on the disk."},
      {"a stick that writes over its first files", "wrap=10", "img_1.jpg: the copy on the disk differs from the source",
       "Done: 2 of 3 files copied and verified on the disk."},
      {"copies that lose their write time", "no-times",
       "3 copies did not keep the last write time of the source:\nimg_1.jpg: the target's file system did not keep "
       "it\nimg_2.jpg: the target's file system did not keep it\nimg_3.jpg: the target's file system did not keep it",
       "Done: 3 of 3 files copied and verified on the disk."},
  };
  std::string source = work_ + "card/";
  testfs::MakeFolder(source);
  Photos(source, 1, 3);
  int row = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::string real = work_ + "stick" + std::to_string(row) + "/";
    testfs::MakeFolder(real);
    std::string view = View("view" + std::to_string(row++), real, test.mode);
    script::Reset();
    script::AnswerFolders({{true, source}, {true, view}});
    script::AnswerMessages({kAnswerNo, kAnswerOk});
    EXPECT_EQ(RunProgram(nullptr), 6);
    Strings told = script::EventsStartingWith("message|Fehler|");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::string(test.told) + "|"), std::string::npos) << told[0];
    EXPECT_EQ(script::EventsStartingWith("end|"), Strings{std::string("end|") + test.end});
    EXPECT_EQ(testfs::Names(real).size(), std::string(test.end).find("Done: 2") == 0 ? 2u : 3u);
  }
}

// A source shown as a folder that cannot be opened (a view that lost it) is
// no empty folder: the run says so before anything in the target is touched.
TEST_F(FileSystems, ASourceThatCannotBeOpenedIsToldBeforeTheTargetIsTouched) {
  std::string real = work_ + "real/", target = work_ + "target/";
  testfs::MakeFolder(real);
  testfs::MakeFolder(target);
  Photos(real, 1, 2);
  testfs::WriteFile(target + "old.jpg", "old");
  EXPECT_EQ(RunWithYes(View("lost", real, "lost"), target), 6);
  EXPECT_EQ(script::EventsStartingWith("message|Fehler|"),
            Strings{"message|Fehler|The source folder could not be read: No such file or directory|1|error|1"});
  EXPECT_EQ(testfs::Names(target), Strings{"old.jpg"});
}

// The run holds its two folders to the end: a target pulled from under its
// path (a stick unmounted, whether chosen at its mount point or a folder on
// it) or a source whose file system went away ends the copy at once, with
// one line for the files left, and nothing lands anywhere else.
TEST_F(FileSystems, AFolderGoneInTheMiddleEndsTheCopyAndNothingLandsElsewhere) {
  for (const char* folder : {"", "Photos/", "source"}) {
    SCOPED_TRACE(*folder ? folder : "the stick's mount point");
    const bool sourceGoes = std::string(folder) == "source";
    std::string tag = std::to_string(points_.size()), card = work_ + "card" + tag + "/";
    testfs::MakeFolder(card);
    Photos(card, 1, 12);
    std::string stick = Ext4("stick" + tag), point = stick.substr(0, stick.size() - 1);
    std::string source = sourceGoes ? View("view" + tag, card, "plain") : card;
    std::string target = stick + (sourceGoes ? "Photos/" : folder);
    testfs::MakeFolder(target);
    script::Reset();
    script::AnswerFolders({{true, source}, {true, target}});
    script::AnswerMessages({kAnswerNo, kAnswerOk});
    script::AtPosition(3, [&] {
      const std::string pull = sourceGoes ? "pkill -9 -f '[f]use_view.py plain " + card.substr(0, card.size() - 1) + "'"
                                          : "umount -l '" + point + "'";
      ASSERT_EQ(system(pull.c_str()), 0);
      if (!sourceGoes) points_.pop_back();
    });
    EXPECT_EQ(RunProgram(nullptr), 6);
    EXPECT_EQ(script::EventsStartingWith("message|Fehler|"),
              Strings{std::string("message|Fehler|The ") + (sourceGoes ? "source" : "target") +
                      " folder is gone: 9 files were not copied.|1|error|1"});
    // The copies that can still be reached, through the folder held, are
    // checked; the run is not called done.
    EXPECT_EQ(script::EventsStartingWith("end|"),
              Strings{"end|Interrupted: 3 of 12 files copied and verified on the disk."});
    if (!sourceGoes) {
      EXPECT_TRUE(testfs::Names(point).empty()) << "copies landed in the mount point's own folder";
      Mount("again" + tag, "mount -o loop " + point + ".img");
      target = work_ + "again" + tag + "/" + folder;
    }
    Strings copies = testfs::Names(target);
    EXPECT_EQ(std::count_if(copies.begin(), copies.end(), [](const std::string& name) { return name[0] == '0'; }), 3);
  }
}

// Reading ahead brings files that have left memory back, and changes nothing:
// no access time, also of files of another owner, which it passes over, and
// no wait on a pipe, nor on a link to one.
TEST_F(FileSystems, ReadingAheadBringsTheSourceBackAndChangesNothing) {
  std::string source = Ext4("disk");
  constexpr int kPhotos = 64;
  Photos(source, 1, kPhotos);
  ASSERT_EQ(mkfifo((source + "pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink((source + "pipe").c_str(), (source + "link").c_str()), 0);
  sync();
  auto photo = [&](int i) {
    return open((source + "img_" + std::to_string(i) + ".jpg").c_str(), O_RDONLY | O_NOATIME);
  };
  // How many photos are in memory (looked at without reading, which would
  // bring them in); each is sent out of it after the look.
  auto inMemory = [&] {
    int found = 0;
    for (int i = 1; i <= kPhotos; i++) {
      int fd = photo(i);
      void* map = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
      unsigned char page = 0;
      EXPECT_EQ(mincore(map, 1, &page), 0);
      found += page & 1;
      munmap(map, 1);
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      close(fd);
    }
    return found;
  };
  inMemory();
  HeldFolder held = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(source.c_str(), &held), kNoError);
  ReadAheadFolder(held, [] { return false; });
  EXPECT_EQ(inMemory(), 0);
  ReadAheadFolder(held, [] { return true; });
  usleep(500000);  // the reads were only asked for
  EXPECT_EQ(inMemory(), kPhotos);
  // A source nearly all in memory is not read ahead for the few that left
  // it (those of them looked at come back); from an eighth out, it is.
  for (int out : {4, 16}) {
    for (int i = out + 1; i <= kPhotos; i++) {
      int fd = photo(i);
      char byte;
      EXPECT_EQ(pread(fd, &byte, 1, 0), 1);
      close(fd);
    }
    ReadAheadFolder(held, [] { return true; });
    usleep(500000);
    if (out < kPhotos / 8) EXPECT_LT(inMemory(), kPhotos);
    else EXPECT_EQ(inMemory(), kPhotos);
  }
  LetGoFolder(&held);
  // Run by another user, it may not keep the access times as they are.
  ASSERT_EQ(chmod(work_.c_str(), 0755), 0);
  testfs::WriteFile(source + "img_1.jpg", "in memory again");
  testfs::SetTimes(source + "img_1.jpg", testfs::UnixTime(2024, 1, 1, 0, 0, 0),
                   testfs::UnixTime(2023, 12, 1, 10, 0, 0));
  pid_t child = fork();
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    HeldFolder other = {kNotHeld, {}, ""};
    if (HoldFolder(source.c_str(), &other) != kNoError) _exit(3);
    IsFileInMemory(other, "img_1.jpg");
    ReadAheadFolder(other, [] { return true; });
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
  for (int i = 1; i <= kPhotos; i++) {
    struct stat photo;
    ASSERT_EQ(stat((source + "img_" + std::to_string(i) + ".jpg").c_str(), &photo), 0);
    EXPECT_EQ(photo.st_atime, testfs::UnixTime(2024, 1, 1, 0, 0, 0));
  }
}

}  // namespace
