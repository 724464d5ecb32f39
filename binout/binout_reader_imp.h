#pragma once

// The object behind BinoutReader: the open family, the navigation and selection state and the
// scratch buffer. Every operation starts and ends in the current branch directory.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <zqreader/binout.h>

#include "binout/binout_archive.h"
#include "binout/read_buffer.h"

class BinoutReaderImp {
public:
    // Opens the family of the member at `path`; throws BinoutException.
    explicit BinoutReaderImp(const std::string& path);
    ~BinoutReaderImp();
    BinoutReaderImp(const BinoutReaderImp&) = delete;
    BinoutReaderImp& operator=(const BinoutReaderImp&) = delete;

    void Close();
    bool IsClosed() const { return m_closed; }
    const std::vector<std::string>& Members() const { return m_members; }

    // Branch, states and x axis.
    bool SetBranch(const std::string& path);
    bool GetBranch(std::vector<std::string>& names);
    bool GetXArray(std::vector<double>& x);
    bool ReadTimes(std::vector<double>& x);
    bool ReadFrequencies(std::vector<double>& x);
    bool IsFrequencyBranch() const;
    // Entries of the current directory less its "metadata"; -1 without an archive.
    long long StateCount() const;
    // True when the branch's states (named with `digits`) are not 1..StateCount: it holds its
    // second state but not its first, or a state past the count. A damaged table filed them, or
    // "metadata", elsewhere; the count and the axis then cannot be trusted.
    bool StatesMisfiled(int digits) const;
    // True when the family lost entries (a table that breaks off, a member that is no archive) in
    // or after the file holding the branch's last state (its "metadata" when it has none): states
    // that followed may have gone with them, and nothing left in the branch tells.
    bool LastStatesLost(int digits) const;
    // StatesMisfiled or LastStatesLost: the count, the axis and every history cannot be trusted.
    bool StatesUncertain(int digits) const { return StatesMisfiled(digits) || LastStatesLost(digits); }
    // True when the branch holds its second state but not its first.
    bool FirstStateMoved(int digits) const;
    bool HoldsState(int digits, long long state) const;
    // True when the current branch lacks what every binout branch holds: it is an empty directory
    // or holds an empty "metadata"; or it holds states but no "metadata" or no first state, states
    // not 1..its count, or a first state without its axis. A damaged symbol table (or a lost
    // member) took those entries, so a list drawn from the branch could come back empty or short.
    bool BranchDamaged() const;
    // Every list the reader answers goes through here, the one place where the rule above holds:
    // refused (false, the caller's list as it was) on a damaged branch or when `produce` refuses;
    // otherwise `produce` works on a copy of the caller's list, which then takes its place.
    template <class List, class Produce>
    bool AnswerList(List& out, Produce produce) {
        if (BranchDamaged()) return false;
        List answer = out;
        if (!produce(answer)) return false;
        out.swap(answer);
        return true;
    }
    void SetStateDigits(int digits) { m_stateDigits = digits; }
    bool DetectStateDigits();
    // True when the family holds a branch: a directory, below the root, with "metadata" in it.
    bool HoldsBranch() const;
    // False before SetBranch, and on a folder of branches (the root, "/elout": no "metadata" of its
    // own, branches below), where a time axis, components or ids would be nobody's.
    bool OnBranch() const;

    // Selectors.
    bool SetIpt(unsigned int n);
    bool SetNpl(unsigned int n);
    bool SetNqt(unsigned int value);
    bool SetDataSub(unsigned int value);
    bool SetFrequencyMode(unsigned int n);
    bool GetIpt(std::vector<unsigned int>& list);
    bool GetNpl(std::vector<unsigned int>& list);
    bool GetNqt(std::vector<unsigned int>& list);
    bool GetDataSub(std::vector<unsigned int>& list);
    bool GetFrequencyMode(std::vector<double>& list);

    // Ids and legends.
    // True when the current branch holds an id dataset of that name where the id readers look.
    bool HoldsIdDataset(const std::string& name) const;
    bool SetIdName(const std::string& name);
    bool SetId(unsigned int id);
    bool SetIdSide(unsigned int id, bool side);
    bool SetIdOfType(int id, int value, const std::string& dataset);
    bool SetIdIndex(unsigned int index);
    bool GetId(std::vector<unsigned int>& ids);
    bool GetIdNames(std::vector<std::string>& names);
    bool ReadIdDataset(std::vector<unsigned int>& ids);
    bool GetSides(std::vector<int>& sides);
    bool GetMetadataInts(std::vector<int>& values, const std::string& dataset);
    bool GetSubsystemIds(std::vector<unsigned int>& ids);
    bool SetSubsystemId(int number);
    bool SetNodeSetId(int id);
    bool GetTransducerNodeSets(std::vector<unsigned int>& sets);
    bool SetLegend(const std::string& title);
    unsigned int GetLegendNum();
    bool GetLegend(std::vector<unsigned int>& ids, std::vector<std::string>& titles);

    // Components.
    bool SetComponent(const std::string& name);
    // True when the branch lists the component, or its first state holds a dataset of that name.
    bool HoldsComponent(const std::string& name);
    bool GetComponent(std::vector<std::string>& names);
    int ResolveHistComponent(const std::string& name, int& comptype) const;
    bool SetQueryType(int type);

    // Histories.
    bool GetYArray(std::vector<double>& y);
    // The reader of one branch's histories; GetYArray picks it by the branch's path.
    using HistoryReader = bool (BinoutReaderImp::*)(std::vector<double>&);
    // The component history of the selected id, for branches without a layout of their own.
    bool ReadPlainHistory(std::vector<double>& y);
    // The history through m_history, the reader the typed query chose with the branch (by the
    // branch's path when none was chosen).
    bool ReadChosenHistory(std::vector<double>& y);
    bool ReadComponentHistory(std::vector<double>& y, const std::string& subdir, bool byId);
    bool ReadIntHistory(std::vector<int>& values);
    bool ReadStateValues(std::vector<double>& values, int stateIndex);
    bool ReadRecordHistory(std::vector<double>& values, int k);
    // Branch histories (element output, frequency domain, forces, joints, airbags).
    bool ReadHistBranchHistory(std::vector<double>& y);
    bool ReadEloutHistory(std::vector<double>& y);
    bool ReadEloutBeamHistory(std::vector<double>& y);
    bool ReadEloutOptHistory(std::vector<double>& y);
    bool ReadEloutdetHistory(std::vector<double>& y);
    bool ReadFrequencyHistory(std::vector<double>& y);
    bool ReadIdListHistory(std::vector<double>& y);
    bool ReadJointHistory(std::vector<double>& y);
    bool ReadRwforcHistory(std::vector<double>& y);
    bool ReadSpcHistory(std::vector<double>& y, int id);
    bool ReadAbstatPbmHistory(std::vector<double>& y);
    bool ReadPgStatHistory(std::vector<double>& y);
    bool ReadCpmSensorHistory(std::vector<double>& y);
    bool ReadAbstatCpmHistory(std::vector<double>& y);
    bool ReadAbstatCpgHistory(std::vector<double>& y);
    static int FindBagOfPart(const int* counts, int bagCount, const int* partIds, int partIdCount, int partId);

    // State, named as the readers of every part of the subsystem use it.
    bool m_closed = false;
    std::string m_path;
    std::string m_idName = "ids";
    std::string m_component;
    unsigned int m_idIndex = 0;
    std::string m_branch;
    int m_iptIndex = 0;
    int m_nplIndex = 0;
    int m_elemKind = 0;
    unsigned int m_id = 0;
    int m_nqtIndex = 0;
    int m_dataSub = 0;
    int m_freqModeIndex = 0;
    int m_stateDigits = 6;
    int m_nodeSetId = 0;
    int m_partId = 0;
    int m_extra = 0;
    int m_revision = 0;
    int m_bagCount = 0;
    int m_queryType = -1;
    HistoryReader m_history = nullptr;
    zqbinout::ReadBuffer m_readBuffer;
    zqbinout::BinoutArchive m_archive;

    // The text list of an array the typed query fills.
    static std::vector<std::string>& TextsOf(BinoutStringArray& array) { return array.strings(); }

    // Copies of one BinoutReader share this object: each of their calls holds the turn, so that
    // copies on several threads take turns instead of sharing the navigation state mid-call.
    std::unique_lock<std::mutex> TakeTurn() { return std::unique_lock<std::mutex>(m_turn); }

private:
    std::vector<std::string> m_members;
    std::mutex m_turn;
};

// Lets tests and the fuzz walk reach the implementation of a public reader.
struct BinoutTestAccess {
    static BinoutReaderImp& Imp(BinoutReader& reader) { return *reader.imp_; }
    static std::vector<std::string>& Strings(BinoutStringArray& array) { return array.strings(); }
};
