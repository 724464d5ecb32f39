#pragma once
// What the damaged-family tests of this folder share: the family shapes our builders make, where
// each member's states lie in the bytes built, and what a reader answers for each state.

#include <zqreader/v7plotreader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/plot_family_builder.h"

namespace zqdmg {

struct Shape {
    std::string what;
    zqtest::PlotFamilySpec spec;
};

// Adaptive meshes in 4- and 8-byte words, two states a member, a state across two members, three
// meshes with titles in the base (and the second mesh continued in members of its own): every
// state has a time and values of its own.
std::vector<Shape> Shapes();
// A family of one file: the geometry and four states, in 4- or 8-byte words.
Shape OneFile(int wordBytes);
// A state running on from one member into the next: state 1 from the base into 01, or (with
// titles in the base) state 0 from 01 into 02.
Shape AcrossMembers(int wordBytes, bool titles);

// Where the states of one member lie (bytes of the member as built).
struct MemberStates {
    bool startsMesh = false;
    std::size_t firstTime = 0;   // the time word of the first state that starts in it
    std::size_t stateBytes = 0;  // its mesh's state
    int firstState = 0;          // the intact index of that state
    int count = 0;               // states that start in it
    bool carriedIn = false;      // the member before ran its last state on into this one
    bool endsWhole = false;      // its last state ends where it ends
};
std::vector<MemberStates> Layout(const Shape& shape, const std::vector<zqtest::PlotMember>& members);

// A state's time and what it answers: the first global, the node coordinates and velocities
// (empty where refused, with the refusal's code).
struct StateAnswers {
    float time = 0;
    std::vector<std::vector<float>> values;
    std::vector<int> refusedWith;
};
std::vector<StateAnswers> Answers(V7plotReader& r);
// Every probe of the state refused with code 6.
bool RefusedAsDamaged(const StateAnswers& s);

// A word of the family's width written at `at` of `bytes` (little-endian, as the builders write).
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t wordBytes, double value);
// A time word as the reader answers it: an 8-byte word narrowed towards zero.
float Narrowed(double value, std::size_t wordBytes);
// The same time, a NaN matching any NaN.
bool SameTime(float a, float b);

}  // namespace zqdmg
