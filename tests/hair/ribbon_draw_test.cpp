/*
 * Checks the OpenGL calls that hair ribbons issue when drawn, by recording them instead of looking
 * at pixels. One test compares the call stream of a single ribbon with its node data, call by
 * call. The others load faces from text records into a set, move it with a head matrix and draw
 * it, once per ribbon or as one batch. A recorder is installed just around the drawing, so it must
 * be in place before the draw and its calls read or copied before it goes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hair/ribbon_set.h"
#include "support/float_compare.h"
#include "tests/hair/record_block.h"
#include "window/gl_api.h"

using namespace qx;
using qx::test::recordBlock;
using qx::test::StdoutCapture;

namespace {

// Installs a recorder for the lifetime of the object.
class Recording {
public:
    // Don't nest two of these: the destructor clears the recorder rather than restoring an earlier
    // one.
    Recording() { gl::setRecorder(&rec); }
    ~Recording() { gl::setRecorder(nullptr); }
    gl::Recorder rec;
};

size_t count(const std::vector<gl::Call>& calls, const char* name) {
    size_t n = 0;
    for (const gl::Call& c : calls) n += c.name == name;
    return n;
}

// The size check must come before the loop, since a failed ASSERT returns from this helper before
// args is indexed. Values compare exactly because widening a float to double loses nothing.
void expectCall(const gl::Call& call, const char* name, const Vector4& v, int components) {
    ASSERT_EQ(call.name, name);
    ASSERT_EQ(call.args.size(), static_cast<size_t>(components));
    for (int k = 0; k < components; ++k) EXPECT_EQ(call.args[k], static_cast<double>(v[k])) << name << k;
}

}  // namespace

TEST(RibbonDraw, SendsSixVerticesPerSegmentInOneTriangleBatch) {
    HairRibbon r;
    r.setAnchors({0, 0, 0}, {0, 0, 0.1f}, {1, 0.2f, 0.05f});
    Recording recording;
    r.draw();
    const std::vector<gl::Call>& calls = recording.rec.calls;
    // Begin and end, plus 24 segments of 6 vertices (144), each sent as normal, texCoord and
    // vertex.
    ASSERT_EQ(calls.size(), 2u + 144u * 3u);
    ASSERT_EQ(calls.front().name, "begin");
    EXPECT_EQ(calls.front().args[0], static_cast<double>(gl::TRIANGLES));
    EXPECT_EQ(calls.back().name, "end");

    // Per vertex: which node, and whether its left or right edge point.
    const int node[6] = {0, 1, 0, 0, 1, 1};
    // With node, this gives the triangles left 0, left 1, right 0 and right 0, left 1, right 1,
    // which share a diagonal.
    const int side[6] = {0, 0, 1, 1, 0, 1};
    const int normalNode[6] = {0, 1, 0, 0, 1, 1};
    for (int i = 0; i < r.nodeCount - 1; ++i) {
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(testing::Message() << "segment " << i << " vertex " << k + 1);
            // Skips the begin call, then three calls per vertex: segment 1, k = 2 starts at 1 + 3
            // * 8 = 25.
            const size_t at = 1 + 3 * (6 * i + k);
            const int n = i + node[k];
            // Four floats per node, the left pair first: node 2's right pair starts at 4 * 2 + 2 =
            // 10.
            const float* t = r.texCoords + 4 * n + 2 * side[k];
            expectCall(calls[at], "normal", r.nodeNormals[i + normalNode[k]], 3);
            expectCall(calls[at + 1], "texCoord", Vector4{t[0], t[1]}, 2);
            expectCall(calls[at + 2], "vertex", side[k] ? r.right(n) : r.left(n), 3);
        }
    }
}

TEST(RibbonDraw, SetMovesAndDrawsOnlyLoadedRibbons) {
    RibbonSet set;
    {
        Recording recording;
        set.followHead(Matrix4());
        set.drawAll();
        EXPECT_TRUE(recording.rec.calls.empty());
    }

    std::vector<char> block = recordBlock({"v 0 0 0", "v 0.1 0 0", "v 0.05 0 1", "f 1 2 3"});
    {
        StdoutCapture quiet;
        set.loadRibbons(block.data(), 4);
        quiet.text();
    }
    ASSERT_EQ(set.ribbonCount, 2);
    // One face yields two ribbons, so index 2 is the first slot not loaded; its position is kept
    // to show that followHead leaves it alone.
    const Vector4 placeholderRoot = set.ribbons[2].left(0);

    Matrix4 head;
    head.loadTranslate(0, 3, 0);
    set.drawAsOneBatch = false;
    Recording recording;
    set.followHead(head);
    set.drawAll();
    EXPECT_EQ(count(recording.rec.calls, "begin"), 2u);
    EXPECT_EQ(count(recording.rec.calls, "vertex"), 288u);
    // The file's z becomes y, so the tip starts at 1 and the head lifts it by 3.
    EXPECT_FLOAT_EQ(set.ribbons[0].tip.y, 1 + 3);
    EXPECT_FLOAT_EQ(set.ribbons[1].tip.y, 1 + 3);
    EXPECT_EQ(set.ribbons[2].left(0).y, placeholderRoot.y);
}

// One batch for the whole set sends exactly the vertices, in the same order,
// that one batch per ribbon sends: the same triangles with the same corners.
TEST(RibbonDraw, OneBatchSendsWhatABatchPerRibbonSends) {
    RibbonSet set;
    std::vector<char> block = recordBlock({"v 0 0 0", "v 0.1 0 0", "v 0.05 0 1", "v 0.3 0.1 0", "v 0.3 0.2 0",
                                           "v 0.6 0.1 -0.8", "f 1 2 3", "f 4 5 6"});
    {
        StdoutCapture quiet;
        set.loadRibbons(block.data(), 8);
        quiet.text();
    }
    ASSERT_EQ(set.ribbonCount, 4);
    Matrix4 head;
    head.loadRotate(0.4f, 0, 1, 0);
    set.followHead(head);

    auto sent = [&](bool oneBatch) {
        set.drawAsOneBatch = oneBatch;
        Recording recording;
        set.drawAll();
        // The calls are copied out before the recorder is destroyed.
        return recording.rec.calls;
    };
    const std::vector<gl::Call> perRibbon = sent(false);
    const std::vector<gl::Call> oneBatch = sent(true);
    ASSERT_EQ(count(perRibbon, "begin"), 4u);
    ASSERT_EQ(count(oneBatch, "begin"), 1u);
    ASSERT_EQ(oneBatch.front().name, "begin");
    // Equal arguments mean the same primitive type, which the vertex comparison below would not
    // notice.
    EXPECT_EQ(oneBatch.front().args, perRibbon.front().args);
    ASSERT_EQ(oneBatch.back().name, "end");

    std::vector<gl::Call> vertices;
    for (const gl::Call& c : perRibbon)
        if (c.name != "begin" && c.name != "end") vertices.push_back(c);
    // Guards the k + 1 indexing below, where the 1 skips the single begin.
    ASSERT_EQ(oneBatch.size(), vertices.size() + 2);
    EXPECT_EQ(vertices.size(), 4u * 144u * 3u);
    for (size_t k = 0; k < vertices.size(); ++k) {
        ASSERT_EQ(oneBatch[k + 1].name, vertices[k].name) << k;
        ASSERT_EQ(oneBatch[k + 1].args, vertices[k].args) << k;
    }

    // With nothing loaded, neither way draws anything.
    RibbonSet empty;
    for (bool one : {false, true}) {
        empty.drawAsOneBatch = one;
        Recording recording;
        empty.drawAll();
        EXPECT_TRUE(recording.rec.calls.empty());
    }
}
