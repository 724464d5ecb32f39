// Hostile words anywhere in the descriptor and geometry words of a family with every particle,
// road and ALE section: each item answers or refuses with a code, never reads out of bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

zqtest::PlotFamilySpec Sections() {
  zqtest::PlotFamilySpec spec;
  zqtest::MeshModel& m = spec.mesh;
  zqtest::ParticleSectionsModel& pm = m.desCpm;
  pm.desKind = 1;
  pm.desHeaders = {{1, 2, 1, 2, 1, 5, 1, 2}};
  pm.desCodes = {{84, 11, 11, 12, 12, 12, 12, 12, 12}};
  pm.desGeometry = {2, 901, 902};
  for (int e = 0; e < 2; ++e)
    for (int32_t w : {e + 1, 7, 1, 2, 3}) pm.desGeometry.push_back(w);
  pm.cpmKind = 4;
  pm.cpmAirbags = 1;
  pm.cpmHead = {1, 3, 2, 1, 0};
  pm.cpmGeomIds = {1};
  pm.cpmParticleIds = {2, 2, 2};
  pm.cpmAirbagIds = {2};
  pm.cpmAssociation = {5};
  m.roadSurface.nodeIds = {1, 2, 3, 4};
  m.roadSurface.surfaces = {{3, {1, 2, 3, 4}}, {4, {1, 2, 3, 4, 2, 3, 4, 1}}};
  m.roadSurface.motion = true;
  m.elements.aleMaterials = {1};
  m.controlOverrides[52] = -1;
  m.solidWords = 7 + 4;
  return spec;
}

TEST(ParticlesDamaged, HostileWordsInTheGeometryGiveCodesNotCrashes) {
  zqtest::TempDir dir{"particles-damaged"};
  const zqtest::PlotFamilySpec spec = Sections();
  const std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
  const std::int64_t words = zqtest::GeometryWordCount(spec.mesh);
  const std::string base = dir.file("d.v7p");
  std::vector<int> types;
  for (int t = V7P_HAS_DES_DATA; t <= V7P_RGSURF_STATE_DATA; ++t) types.push_back(t);
  for (int t = V7P_ALE_NUM_FLUID_GROUP; t <= V7P_2D_ALE_SPECIES_MASS; ++t) types.push_back(t);
  for (int t = V7P_NUM_DES_EXTENDED_CONTROL; t <= V7P_CPM_STATE_GEOM_ALL_DATA; ++t) types.push_back(t);
  std::vector<char> buffer(1 << 16);
  for (std::int64_t w = 64; w < words; ++w)
    for (std::int32_t hostile : {-7, 0x3fffffff}) {
      std::vector<zqtest::PlotMember> copy = members;
      std::memcpy(&copy[0].bytes[static_cast<std::size_t>(4 * w)], &hostile, 4);
      for (const zqtest::PlotMember& m : copy) zqtest::WriteBytes(base + m.suffix, m.bytes);
      try {
        V7plotReader reader(base.c_str(), "v7plot");
        for (int type : types) {
          V7P_Parameter p;
          p.ist = 1;
          p.ipt = 0;
          p.isurface = 1;
          p.id_fluid_group = 1;
          p.var_name = "p";
          try {
            reader.GetData(static_cast<V7P_DataType>(type), buffer.data(), p, false);
          } catch (const V7plotException& e) {
            EXPECT_GT(e.GetCode(), 0) << w << " " << type;
          }
        }
      } catch (const V7plotException& e) {
        EXPECT_GT(e.GetCode(), 0) << w;
      }
    }
}

}  // namespace
