// The log writer: closeSink flushes what was queued before it, session-log
// lines in UTF-8 (appended and time-stamped on request), stopping with and without a stuck disk, and
// the data-dump file name with its safe form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "ext/DumpFileName.h"
#include "ext/FileWriter.h"
#include "tests/ext/TempFolder.h"

// A started writer and a folder for its files.
struct WriterFixture : ::testing::Test {
    WriterFixture() { EXPECT_TRUE(writer.start()); }
    FileSink* open(const std::string& name) {
        FileSink* sink = writer.openSink(dir.file(name));
        EXPECT_NE(sink, nullptr);
        return sink;
    }
    TempFolder dir;
    FileWriter writer;
};

TEST_F(WriterFixture, CloseSinkWritesEverythingQueuedBeforeIt) {
    FileSink* a = open("a.log");
    FileSink* b = open("b.log");
    ASSERT_TRUE(a && b);
    std::string expectA, expectB;
    // Two producers interleave; each sink keeps its own order.
    std::thread other([&] {
        for (int i = 0; i < 2000; ++i) {
            std::string rec = "b" + std::to_string(i) + ";";
            writer.write(b, rec.data(), rec.size());
        }
    });
    for (int i = 0; i < 2000; ++i) {
        std::string rec = "a" + std::to_string(i) + ";";
        expectA += rec;
        writer.write(a, rec.data(), rec.size());
    }
    other.join();
    for (int i = 0; i < 2000; ++i) expectB += "b" + std::to_string(i) + ";";
    writer.closeSink(a);
    EXPECT_EQ(dir.read("a.log"), expectA);
    writer.closeSink(b);
    EXPECT_EQ(dir.read("b.log"), expectB);
    EXPECT_TRUE(writer.stop());
}

// Two connections within one second get the same time-stamped dump name:
// the second must not truncate the first, open or already closed.
TEST_F(WriterFixture, NewSinksNeverTruncateAnExistingFile) {
    std::tm t{};
    std::string name = dumpFileName(dir.path, "host", windows1252(), t);
    std::string stem = name.substr(0, name.size() - 4);
    std::string opened[3];
    FileSink* first = writer.openNewSink(name, &opened[0]);
    ASSERT_NE(first, nullptr);
    writer.write(first, "first", 5);
    writer.closeSink(first);
    FileSink* second = writer.openNewSink(name, &opened[1]);
    FileSink* third = writer.openNewSink(name, &opened[2]);
    ASSERT_TRUE(second && third);
    writer.write(second, "second", 6);
    writer.write(third, "third", 5);
    writer.closeSink(second);
    writer.closeSink(third);
    EXPECT_EQ(opened[0], name);
    EXPECT_EQ(opened[1], stem + "-2.log");
    EXPECT_EQ(opened[2], stem + "-3.log");
    EXPECT_EQ(dir.read(name.substr(dir.path.size() + 1)), "first");
    EXPECT_EQ(dir.read(opened[1].substr(dir.path.size() + 1)), "second");
    EXPECT_EQ(dir.read(opened[2].substr(dir.path.size() + 1)), "third");
    // A name without an extension is numbered at its end; a missing folder
    // is a clear failure, not a search through a thousand names.
    FileSink* plain = writer.openNewSink(dir.file("plain"));
    FileSink* plain2 = writer.openNewSink(dir.file("plain"), &opened[0]);
    ASSERT_TRUE(plain && plain2);
    EXPECT_EQ(opened[0], dir.file("plain-2"));
    writer.closeSink(plain);
    writer.closeSink(plain2);
    EXPECT_EQ(writer.openNewSink(dir.file("missing/x.log")), nullptr);
    EXPECT_TRUE(writer.stop());
}

TEST(FileWriter, WithoutAWriterThreadCloseSinkWritesItself) {
    TempFolder dir;
    FileWriter writer;  // never started, or already stopped at exit
    FileSink* sink = writer.openSink(dir.file("late.log"));
    ASSERT_NE(sink, nullptr);
    writer.write(sink, "late", 4);
    writer.closeSink(sink);
    EXPECT_EQ(dir.read("late.log"), "late");
}

TEST_F(WriterFixture, StopWritesThePendingRecordsFirst) {
    FileSink* sink = open("s.log");
    ASSERT_TRUE(sink);
    std::string big(100000, 'z');
    writer.write(sink, big.data(), big.size());
    EXPECT_TRUE(writer.stop());
    writer.closeSink(sink);
    EXPECT_EQ(dir.read("s.log"), big);
}

TEST(FileWriter, OpenFailureGivesNoSink) {
    FileWriter writer;
    EXPECT_EQ(writer.openSink("/nonexistent-folder-kestrum/x.log"), nullptr);
    writer.write(nullptr, "x", 1);  // ignored
    writer.closeSink(nullptr);
}

TEST_F(WriterFixture, SessionLogLinesAreUtf8WithoutTrailingBlanksWithCrLf) {
    FileSink* sink = open("session.log");
    ASSERT_TRUE(sink);
    LineSink* lines = sink;
    const std::u16string wide = u"\u00e4\u00f6\u00fc \u20ac \u4e2d\u6587 \u65e5\u672c\u8a9e \U0001F600   ";
    lines->writeLine(wide.data(), int32_t(wide.size()));
    lines->writeLine(u"", 0);
    lines->writeLine(u"   ", 3);
    lines->writeLine(u"a  b\0\0 ", 7);       // inner blanks stay; cells never written go
    lines->writeLine(u"\xd800x", 2);           // a lone surrogate: U+FFFD
    writer.closeSink(sink);
    EXPECT_EQ(dir.read("session.log"),
              "\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xe4\xb8\xad\xe6\x96\x87 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
              " \xf0\x9f\x98\x80\r\n\r\n\r\na  b\r\n\xef\xbf\xbdx\r\n");
}

TEST_F(WriterFixture, SessionLogAppendsAndStampsEachLineWhenAsked) {
    {
        FileSink* sink = open("kept.log");
        ASSERT_TRUE(sink);
        sink->writeLine(u"first", 5);
        writer.closeSink(sink);
    }
    FileSink* sink = writer.openSink(dir.file("kept.log"), true);
    ASSERT_TRUE(sink);
    sink->setTimeStamps(true);
    sink->writeLine(u"second ", 7);
    sink->writeLine(u"", 0);
    writer.closeSink(sink);
    const std::string text = dir.read("kept.log");
    // The stamps' shape: every digit read as 9.
    std::string shape = text;
    for (char& c : shape)
        if (c >= '0' && c <= '9') c = '9';
    EXPECT_EQ(shape, "first\r\n9999-99-99 99:99:99 second\r\n9999-99-99 99:99:99 \r\n") << text;
    // Without append the file is replaced.
    FileSink* fresh = writer.openSink(dir.file("kept.log"));
    ASSERT_TRUE(fresh);
    fresh->writeLine(u"new", 3);
    writer.closeSink(fresh);
    EXPECT_EQ(dir.read("kept.log"), "new\r\n");
}

// A FIFO that nobody reads stands for a disk that does not answer: the
// writer blocks inside fwrite. stop() must give up on it without killing it,
// and the writer must then write nothing more once it is free again.
TEST(FileWriter, StuckWriterIsLeftBehindAndWritesNothingMore) {
    TempFolder dir;
    std::string fifo = dir.file("stuck.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        FileWriter writer;
        FileSink* sink = writer.openSink(fifo);  // "wb+" opens both ends: no block here
        ASSERT_NE(sink, nullptr);
        ASSERT_TRUE(writer.start());
        std::string big(256 * 1024, 'A');  // far beyond the pipe's capacity
        writer.write(sink, big.data(), big.size());
        writer.write(sink, "LOST", 4);
        EXPECT_FALSE(writer.stop(50));
        writer.write(sink, "LATE", 4);  // ignored once the writer is abandoned
        writer.closeSink(sink);         // handed to the stranded writer, or closed here
        EXPECT_FALSE(writer.stop(50));
    }
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string got;
    char buf[65536];
    for (;;) {  // drain until the stranded writer has ended
        ssize_t n = read(reader, buf, sizeof buf);
        if (n > 0)
            got.append(buf, size_t(n));
        else if (FileWriter::strandedWriters() == 0)
            break;
        else
            std::this_thread::yield();
    }
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(reader);
    EXPECT_LE(got.size(), 256u * 1024);
    EXPECT_EQ(got.find_first_not_of('A'), std::string::npos);
}

TEST(DumpFileName, NameAndTimeStamp) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(dumpFileName("/cfg/Kestrum", "example", windows1252(), t),
              "/cfg/Kestrum/Debug_example_20240102030405.log");
    EXPECT_EQ(dumpFileName("/cfg/", "com3", windows1252(), t), "/cfg/Debug_com3_20240102030405.log");
    // An ANSI host name becomes UTF-8 in the native path.
    EXPECT_EQ(dumpFileName("d", "h\xe9\x80", windows1252(), t),
              "d/Debug_h\xc3\xa9\xe2\x82\xac_20240102030405.log");
}

TEST(DumpFileName, HostTextCannotLeaveTheFolder) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"../../etc/passwd", u".._.._etc_passwd"},
        {u"..", u"__"},
        {u".", u"_"},
        {u"c:\\windows\\x", u"c__windows_x"},
        {u"a*b?c\"d<e>f|g", u"a_b_c_d_e_f_g"},
        {u"tab\there\nnl\x7f", u"tab_here_nl_"},
        {u"host.example.org", u"host.example.org"},
    };
    for (const Case& c : cases) EXPECT_EQ(safeFileNamePart(c.in), c.out);
    std::tm t{};
    std::string name = dumpFileName("/cfg", "../x", windows1252(), t);
    EXPECT_EQ(name.rfind('/'), 4u);  // the only separator is the folder's
}
