#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_moves.h"

using namespace quorvane;

namespace {

struct MoveCase {
    const char* name;
    std::string order;     // one letter per install-list entry
    std::string selected;  // the selected letters
    bool up;
    std::string expectedOrder;
    int expectedMoved;
};

std::vector<bool> SelectionOf(const std::string& order, const std::string& selected) {
    std::vector<bool> flags;
    for (char c : order) flags.push_back(selected.find(c) != std::string::npos);
    return flags;
}

class PlanSelectedMovesTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PlanSelectedMovesTest, GivesTheOrderOfTheButtons) {
    const MoveCase& c = GetParam();
    const std::vector<long> plan = PlanSelectedMoves(SelectionOf(c.order, c.selected), c.up);
    std::vector<char> items(c.order.begin(), c.order.end());
    ApplyPlannedMoves(items, plan, c.up);
    EXPECT_EQ(std::string(items.begin(), items.end()), c.expectedOrder);
    EXPECT_EQ(static_cast<int>(plan.size()), c.expectedMoved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanSelectedMovesTest,
    ::testing::Values(
        // Nothing moves: nothing selected, everything selected, a block already at the end.
        MoveCase{"NothingSelectedUp", "ABC", "", true, "ABC", 0},
        MoveCase{"NothingSelectedDown", "ABC", "", false, "ABC", 0},
        MoveCase{"AllSelectedUp", "ABC", "ABC", true, "ABC", 0},
        MoveCase{"AllSelectedDown", "ABC", "ABC", false, "ABC", 0},
        MoveCase{"FirstSelectedUp", "ABC", "A", true, "ABC", 0},
        MoveCase{"LastSelectedDown", "ABC", "C", false, "ABC", 0},
        MoveCase{"TopBlockUp", "ABCD", "AB", true, "ABCD", 0}, MoveCase{"EmptyList", "", "", true, "", 0},
        // A run of selected entries moves as a block.
        MoveCase{"BlockUp", "ABC", "BC", true, "BCA", 2}, MoveCase{"BlockDown", "ABC", "AB", false, "CAB", 2},
        // A selected entry at the edge stays; the others pass their neighbour.
        MoveCase{"EdgeStaysUp", "ABC", "AC", true, "ACB", 1}, MoveCase{"EdgeStaysDown", "ABC", "AC", false, "BAC", 1},
        MoveCase{"ScatteredUp", "ABCDE", "BD", true, "BADCE", 2},
        MoveCase{"ScatteredDown", "ABCDE", "BD", false, "ACBED", 2}, MoveCase{"SingleUp", "ABCD", "C", true, "ACBD", 1},
        MoveCase{"SingleDown", "ABCD", "B", false, "ACBD", 1},
        MoveCase{"TopBlockThenOneUp", "ABCDE", "ABD", true, "ABDCE", 1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(PlanSelectedMoves, WalksUpFromTheTopAndDownFromTheBottom) {
    // Up moves the upper entry first, Down the lower one first, so that a
    // block keeps its inner order.
    const std::vector<bool> selected{false, true, true, false};
    EXPECT_EQ(PlanSelectedMoves(selected, true), (std::vector<long>{1, 2}));
    EXPECT_EQ(PlanSelectedMoves(selected, false), (std::vector<long>{2, 1}));
}

TEST(MoveStatusTexts, AreTheWindowTexts) {
    EXPECT_EQ(UpDownStatusText(0, true), wxString("No item moved"));
    EXPECT_EQ(UpDownStatusText(0, false), wxString("No item moved"));
    EXPECT_EQ(UpDownStatusText(1, true), wxString("Item moved up"));
    EXPECT_EQ(UpDownStatusText(1, false), wxString("Item moved down"));
    EXPECT_EQ(UpDownStatusText(2, true), wxString("Items moved up"));
    EXPECT_EQ(UpDownStatusText(5, false), wxString("Items moved down"));
    EXPECT_EQ(SideMoveStatusText(true), wxString("Item moved right"));
    EXPECT_EQ(SideMoveStatusText(false), wxString("Item moved left"));
}

}  // namespace
