// The catalog index's search by part of a path against the literal search it
// replaced (every location's path read, folded and searched), on the catalog
// where the index's filter helps least: N paths of L characters, each
// holding every three-character piece of every installer's name but no
// name (LargeMedium::PieceHoldingPath), before the locations of 100
// installers, each of which is looked up once per iteration. Paths of
// 50,000 characters are long texts (8 KiB bitmaps), at 2.5, 5 and 10 MB;
// paths of 2,000 are short ones (a bucket table), at 10 MB. The time per
// look-up grows with N for both searches; the index's must stay below the
// literal search's on each catalog. The index is made before the timed
// look-ups; its making is measured apart.
//
//   build-release/bin/qvn_bench --benchmark_filter='BM_(CatalogIndex|LiteralSearch)'
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "catalog_index.h"
#include "large_medium.h"
#include "substring_search.h"
#include "xml_document.h"

namespace {

using zarbpatch::XmlDocument;
using zarbpatch::test_support::LargeMedium;

constexpr int kInstallers = 100;

// The catalog of N paths of L characters (the benchmark's two arguments),
// loaded once.
const XmlDocument& WorstCatalog(const benchmark::State& state) {
    static std::map<std::pair<int64_t, int64_t>, XmlDocument> catalogs;
    XmlDocument& catalog = catalogs[{state.range(0), state.range(1)}];
    if (!catalog.documentElement()) {
        LargeMedium medium;
        medium.bulletins = kInstallers;
        medium.piecePaths = static_cast<int>(state.range(0));
        medium.piecePathLength = static_cast<size_t>(state.range(1));
        catalog.loadXML(medium.Catalog());
    }
    return catalog;
}

// Every installer looked up by search once per iteration; the answer must
// be its own location.
template <class Search>
void LookUps(benchmark::State& state, Search search) {
    for (auto _ : state) {
        for (int b = 0; b < kInstallers; ++b) {
            const zarbpatch::XmlNode id = search(LargeMedium::Installer(b));
            if (!id || id.text() != std::to_string(b + 1)) {
                state.SkipWithError(("wrong location for " + LargeMedium::Installer(b)).c_str());
                return;
            }
        }
    }
    state.counters["per_lookup"] =
        benchmark::Counter(kInstallers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CatalogIndexWorstCase(benchmark::State& state) {
    const XmlDocument& catalog = WorstCatalog(state);
    const zarbpatch::CatalogIndex& index = zarbpatch::IndexOf(catalog);
    LookUps(state, [&](const std::string& name) { return index.LocationIdByPath(name); });
}

void BM_LiteralSearchWorstCase(benchmark::State& state) {
    const XmlDocument& catalog = WorstCatalog(state);
    LookUps(state, [&](const std::string& name) {
        return zarbpatch::test_support::FindNodeBySubstring(catalog.selectNodes("//Location"), "@Path", name,
                                                            "@LocationID");
    });
}

// The making of the index, which a verification pays once per catalog.
void BM_CatalogIndexMakingWorstCase(benchmark::State& state) {
    const XmlDocument& catalog = WorstCatalog(state);
    for (auto _ : state) {
        const zarbpatch::CatalogIndex index(catalog);
        benchmark::DoNotOptimize(&index);
    }
}

void Catalogs(benchmark::internal::Benchmark* b) {
    b->Args({50, 50000})->Args({100, 50000})->Args({200, 50000})->Args({5000, 2000});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_CatalogIndexWorstCase)->Apply(Catalogs);
BENCHMARK(BM_LiteralSearchWorstCase)->Apply(Catalogs);
BENCHMARK(BM_CatalogIndexMakingWorstCase)->Apply(Catalogs);

}  // namespace
