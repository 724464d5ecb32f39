// The export and the process's one turn at the HDF5 library: taken only once the target's lock is
// held, so that a wait for another writer stalls no "v7hdf5" reader, and let go while the host's
// callback runs, so that a callback that asks another reader never deadlocks; what the callback
// throws reaches the host as it was thrown.
#include "hdf5_test_util.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "fixtures/child_process.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "platform/file_steps.h"

namespace {

namespace fs = std::filesystem;

// A plot family and its export, each with a reader.
struct Exported {
    zqtest::TempDir dir{"hdf5_export_turn"};
    zqtest::PlotFamilySpec spec;
    std::string exported = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    std::string family = dir.file("family_v7plot");
    std::string target = dir.file("again.h5");
};

std::mutex g_notesMutex;
std::string g_notes;
std::function<void()> g_once;
std::atomic<bool> g_called{false};

void Note(const char* text, float) {
    const std::lock_guard<std::mutex> hold(g_notesMutex);
    g_notes += text;
}

bool Noted(const std::string& text) {
    const std::lock_guard<std::mutex> hold(g_notesMutex);
    return g_notes.find(text) != std::string::npos;
}

// Texts offered to the callback after it threw.
std::atomic<int> g_afterThrow{0};

void Once(const char*, float) {
    if (g_called.exchange(true)) ++g_afterThrow;
    else g_once();
}

// Another process stopped (SIGSTOP) while it holds the target's writer lock; killed at the end.
struct StoppedHolder {
    int pid = -1;
    StoppedHolder(const std::string& directory, const std::string& name) {
        pid = zqtest::StartInChild([&] {
            zqplatform::TargetLock lock;
            std::string reason;
            if (!lock.Take(directory, name, reason)) return 1;
            raise(SIGSTOP);
            pause();
            return 0;
        });
    }
    bool WaitUntilStopped() const { return zqtest::WaitUntilStopped(pid); }
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        zqtest::WaitChild(pid);
        pid = -1;
    }
    ~StoppedHolder() { Kill(); }
};

}  // namespace

// An export that waits for a stopped writer of its target holds no HDF5 reader of the process:
// a "v7hdf5" reader answers meanwhile, and the export writes once the other writer is gone.
TEST(ExportTurn, AnExportWaitingForAnotherWriterOfItsTargetStallsNoHdf5Reader) {
    Exported f;
    StoppedHolder holder(f.dir.path(), "again.h5");
    ASSERT_TRUE(holder.WaitUntilStopped());
    V7plotReader plot(f.family.c_str(), "v7plot");
    V7plotReader other(f.exported.c_str(), "v7hdf5");
    plot.SetMessageLevel(V7P_MESSAGE_VERBOSE);
    plot.SetMessageCallback(Note);
    std::atomic<bool> written{false};
    std::thread exporter([&] {
        try {
            written = plot.WriteHdf5File(f.target.c_str(), false, false, 0.0f);
        } catch (...) {
        }
    });
    const std::string waits = "waiting for another writer of \"" + f.target + "\" to finish...";
    for (int i = 0; i < 2000 && !Noted(waits); ++i) usleep(10 * 1000);
    EXPECT_TRUE(Noted(waits)) << "the export did not wait";
    auto read = std::async(std::launch::async, [&] { return other.GetDataInt(V7P_NUM_STATES, V7P_Parameter()); });
    const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the reader waited for the export's wait";
    EXPECT_FALSE(written);
    holder.Kill();
    exporter.join();
    EXPECT_EQ(read.get(), f.spec.mesh.numStates);
    EXPECT_TRUE(written);
    V7plotReader again(f.target.c_str(), "v7hdf5");
    EXPECT_EQ(again.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), f.spec.mesh.numStates);
}

// The export's callback asks a "v7hdf5" reader while another thread holds that reader's turn and
// waits for the library's: both finish (a deadlock would end the child by its alarm).
TEST(ExportTurn, ACallbackThatAsksAnotherHdf5ReaderNeverDeadlocks) {
    Exported f;
    const int states = f.spec.mesh.numStates;
    const zqtest::ChildEnd end = zqtest::RunInChild([&] {
        alarm(30);
        V7plotReader plot(f.family.c_str(), "v7plot");
        V7plotReader other(f.exported.c_str(), "v7hdf5");
        std::atomic<bool> go{false};
        std::atomic<int> inCallback{-1}, onThread{-1};
        g_once = [&] {
            go = true;
            usleep(300 * 1000);  // the thread has the reader's turn and waits for the library's
            inCallback = other.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        };
        g_called = false;
        std::thread asker([&] {
            while (!go) usleep(1000);
            onThread = other.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        });
        plot.SetMessageCallback(Once);
        bool written = false;
        try {
            written = plot.WriteHdf5File(f.target.c_str(), false, false, 0.0f);
        } catch (...) {
        }
        go = true;
        asker.join();
        return written && inCallback == states && onThread == states ? 0 : 1;
    });
    EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
    EXPECT_EQ(end.status, 0);
}

// What the host's callback throws leaves both writers as it was thrown, whatever its type, after
// the write has let go of everything, and the callback is offered nothing more; the target stays
// as it was.
TEST(ExportTurn, WhatTheHostsCallbackThrowsLeavesTheWriteAsItWasThrown) {
    struct HostStop {
        int why;
    };
    struct Thrown {
        const char* what;
        std::function<void()> raise;
        std::function<bool(std::exception_ptr)> same;
    } const thrown[] = {
        {"a std::runtime_error", [] { throw std::runtime_error("the host stops the write"); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const V7plotException&) {
                 return false;
             } catch (const std::runtime_error& r) {
                 return std::string(r.what()) == "the host stops the write";
             } catch (...) {
             }
             return false;
         }},
        {"a type of the host's own", [] { throw HostStop{7}; },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const HostStop& h) {
                 return h.why == 7;
             } catch (...) {
             }
             return false;
         }},
    };
    for (bool archive : {false, true}) {
        for (const Thrown& t : thrown) {
            SCOPED_TRACE(std::string(archive ? "WriteZqdaFile, " : "WriteHdf5File, ") + t.what);
            Exported f;
            V7plotReader plot(f.family.c_str(), "v7plot");
            plot.SetMessageLevel(V7P_MESSAGE_NORMAL);
            g_called = false;
            g_afterThrow = 0;
            g_once = t.raise;
            plot.SetMessageCallback(Once);
            std::exception_ptr caught;
            try {
                if (archive) plot.WriteZqdaFile(f.target.c_str(), "");
                else plot.WriteHdf5File(f.target.c_str(), false, false, 0.0f);
            } catch (...) {
                caught = std::current_exception();
            }
            ASSERT_TRUE(caught) << "the write answered";
            EXPECT_TRUE(t.same(caught));
            EXPECT_EQ(g_afterThrow, 0);
            EXPECT_EQ(plot.GetMessageLevel(), V7P_MESSAGE_NORMAL);
            EXPECT_FALSE(fs::exists(f.target));
            for (const auto& e : fs::directory_iterator(f.dir.path()))
                EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        }
    }
}
