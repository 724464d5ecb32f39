// Multisolver domain-type, item-list and variable tables and the lookups over them.

#include "multisolver_tables.h"

#include <zqreader/exceptions.h>

#include <cstring>

namespace {

// Constant rows in table order; lookups stop at the first row with a code.
constexpr MultisolverItem kGeom14[] = {{1, "var"},          {2, "numnp_bem_em"},    {3, "nfaces_bem_em"},
                                       {4, "nip_bem_em"},   {10, "em_numPartBem"},  {100, "nBEMflag"},
                                       {8, "numnp_bem_em"}, {9, "numnp_bem_em"},    {11, "nfaces_bem_em"},
                                       {101, "nBEMflag"},   {6, "nv_em_bem_integ"}, {7, "nv_em_bem_integ"},
                                       {-1, nullptr}};
// List order is file order: the layout walk lays one entry behind the other, starting after the
// domain's type word. An array takes its length from the first entry of the list with the same
// size variable, here 7 from 6. Items 1, 2, 3, 4 and 6 are one count word each, so with 3 output
// variables the list covers 5 x 4 + 3 x 4 = 32 bytes. An entry added, dropped or swapped would
// shift the positions behind it.
constexpr MultisolverItem kGeom6[] = {
    {1, "var"},   {2, "numnp"}, {3, "numels"}, {4, "nip_solid_em"}, {6, "nv_em_solid_integ"}, {7, "nv_em_solid_integ"},
    {-1, nullptr}};
// Walks exactly like kGeom6. The size-variable texts differ between the two, but a text matters
// just by being equal to another one in its own list.
constexpr MultisolverItem kGeom7[] = {{1, "var"},
                                      {2, "numnp"},
                                      {3, "numels"},
                                      {4, "nip_tshell_em"},
                                      {6, "nv_em_tshell_integ"},
                                      {7, "nv_em_tshell_integ"},
                                      {-1, nullptr}};
constexpr MultisolverItem kGeom8[] = {
    {1, "var"},   {2, "numnp"}, {3, "numels"}, {4, "nip_shell_em"}, {6, "nv_em_shell_integ"}, {7, "nv_em_shell_integ"},
    {-1, nullptr}};
constexpr MultisolverItem kGeom47[] = {
    {1, "var"},   {2, "numnp"}, {3, "numels"}, {4, "nip_beam_em"}, {6, "nv_em_beam_integ"}, {7, "nv_em_beam_integ"},
    {-1, nullptr}};
// Without item 4 there are four count words, so 2 output variables give 4 x 4 + 2 x 4 = 24 bytes.
// A request for the integration point count of such a domain ends as not stored.
constexpr MultisolverItem kGeom9[] = {
    {1, "var"}, {2, "numnp"}, {3, "numelh"}, {6, "nv_em_solid_cent"}, {7, "nv_em_solid_cent"}, {-1, nullptr}};
constexpr MultisolverItem kGeom10[] = {
    {1, "var"}, {2, "numnp"}, {3, "numelh"}, {6, "nv_em_tshell_cent"}, {7, "nv_em_tshell_cent"}, {-1, nullptr}};
constexpr MultisolverItem kGeom11[] = {
    {1, "var"}, {2, "numnp"}, {3, "numels"}, {6, "nv_em_shell_cent"}, {7, "nv_em_shell_cent"}, {-1, nullptr}};
// Item 2 comes before item 1 here, and the node list (60) follows item 1, not item 2. With counts
// of 1000 in item 2 and 200 in item 1, the list has 200 words, or 800 bytes.
constexpr MultisolverItem kGeom23[] = {{2, "numnp"},       {1, "numnp_em"},    {60, "numnp_em"},
                                       {6, "nv_nodes_em"}, {7, "nv_nodes_em"}, {-1, nullptr}};
// Item 59 stands last, far from its count, and is still tied to item 3 through the shared text, as
// is item 5. A domain with 8 nodes, 1 element, 2 output variables and 1 part takes 20 bytes of
// counts, then 32 + 96 + 36 for items 8, 9 and 5, and 8 + 8 + 4 for items 7, 13 and 59: 204 bytes
// in the whole.
constexpr MultisolverItem kGeom2[] = {
    {1, "var"},          {2, "numnp_cese"},   {3, "numelh_cese"},     {8, "numnp_cese"},
    {9, "numnp_cese"},   {5, "numelh_cese"},  {6, "nv_cese_cfd_ele"}, {7, "nv_cese_cfd_ele"},
    {10, "ncese_parts"}, {13, "ncese_parts"}, {59, "numelh_cese"},    {-1, nullptr}};
// Ends after the output variables: such a domain has no part list and no user element numbers, so
// requests for items 10, 13 and 59 are refused.
constexpr MultisolverItem kGeom0[] = {{1, "var"},        {2, "numnp_if"},   {3, "numelh_if"},
                                      {8, "numnp_if"},   {9, "numnp_if"},   {5, "numelh_if"},
                                      {6, "nv_ins_cfd"}, {7, "nv_ins_cfd"}, {-1, nullptr}};
// Item 102 needs no size variable: the walk gives it a fixed 10 words, 40 bytes. The null text is
// skipped when items are tied to their counts.
constexpr MultisolverItem kGeom5[] = {
    {1, "var"}, {102, nullptr}, {6, "nv_radflow_nd"}, {7, "nv_radflow_nd"}, {-1, nullptr}};
// Item 7 lies behind the energy group items although its count, item 6, is read well before them.
// With 2 output variables, 3 energy groups and 1 energy variable the entries take 4, 40, 4, 4, 16,
// 4, 4 and 8 bytes, 84 together; the 16 are one word more than the groups.
constexpr MultisolverItem kGeom4[] = {{1, "var"},
                                      {102, nullptr},
                                      {6, "nv_radflow_nd"},
                                      {35, "ngrp"},
                                      {36, "ngrp"},
                                      {37, "nv_radflow_nenergy"},
                                      {38, "nv_radflow_nenergy"},
                                      {7, "nv_radflow_nd"},
                                      {-1, nullptr}};
// The same items in the same order as kGeom2, with another text on the pair 6 and 7, so equal
// counts give equal lengths.
constexpr MultisolverItem kGeom1[] = {
    {1, "var"},          {2, "numnp_cese"},   {3, "numelh_cese"},      {8, "numnp_cese"},
    {9, "numnp_cese"},   {5, "numelh_cese"},  {6, "nv_cese_cfd_node"}, {7, "nv_cese_cfd_node"},
    {10, "ncese_parts"}, {13, "ncese_parts"}, {59, "numelh_cese"},     {-1, nullptr}};
constexpr MultisolverItem kGeom3[] = {
    {1, "var"},          {2, "numnp_cese"},   {3, "numelh_cese"},     {8, "numnp_cese"},
    {9, "numnp_cese"},   {5, "numelh_cese"},  {6, "nv_cese_cfd_ele"}, {7, "nv_cese_cfd_ele"},
    {10, "ncese_parts"}, {13, "ncese_parts"}, {59, "numelh_cese"},    {-1, nullptr}};
// The geometry keeps just what stays fixed over time: the output variables and the parts. Mesh
// counts, coordinates and connectivity are in kState15 and are read again for each state. Items 6
// and 7 have to stay on this side, because the state walk looks up the variable codes in the
// geometry.
constexpr MultisolverItem kGeom15[] = {
    {6, "nv_pfem_if"}, {7, "nv_pfem_if"}, {10, "nPFEM_parts"}, {13, "nPFEM_parts"}, {-1, nullptr}};
// Begins the block of each state, ahead of the variable values. Item 1 tells how many entities
// each variable has values for, so it may change from state to state. With 10 nodes, 3 tetrahedra,
// no pyramids or wedges and 1 hexahedron the items take 24 + 40 + 120 + 60 + 0 + 0 + 36 = 280
// bytes; an empty array moves the position by nothing but still gets one recorded.
constexpr MultisolverItem kState15[] = {{1, "var"},        {2, "nnpvol_pfem"}, {50, "ntet_pfem"},  {51, "npyr_pfem"},
                                        {52, "nwdg_pfem"}, {53, "nhex_pfem"},  {8, "nnpvol_pfem"}, {9, "nnpvol_pfem"},
                                        {12, "ntet_pfem"}, {54, "npyr_pfem"},  {55, "nwdg_pfem"},  {56, "nhex_pfem"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom16[] = {
    {6, "nsurfvar_pfem"}, {7, "nsurfvar_pfem"}, {10, "nPFEM_surfparts"}, {13, "nPFEM_surfparts"}, {-1, nullptr}};
// Surface nodes come as a list of words (16) without coordinates, so item 9 is refused for this
// type. With 4 nodes and 1 face the state items take 12 + 16 + 20 = 48 bytes.
constexpr MultisolverItem kState16[] = {{1, "var"},           {57, "nnpsurf_pfem"}, {58, "nelsurf_pfem"},
                                        {16, "nnpsurf_pfem"}, {11, "nelsurf_pfem"}, {-1, nullptr}};
// No parts here: the domain's geometry is the count of variables and their codes.
constexpr MultisolverItem kGeom17[] = {{6, "n_particle_vars"}, {7, "n_particle_vars"}, {-1, nullptr}};
// One count serves both as the length of the coordinates and as the number of values per variable.
// Item 15 has no shape in kItems, so the walk passes it without moving: 100 particles take 4 +
// 1200 bytes, and the variable values start right there.
constexpr MultisolverItem kState17[] = {{1, "n_particles"}, {9, "n_particles"}, {15, "n_particles"}, {-1, nullptr}};
constexpr MultisolverItem kGeom18[] = {
    {6, "nvolvar_cese"}, {7, "nvolvar_cese"}, {10, "nCESE_parts"}, {13, "nCESE_parts"}, {-1, nullptr}};
// Same order and shapes as kState15, so the byte counts worked out there hold here too.
constexpr MultisolverItem kState18[] = {{1, "var"},        {2, "nnpvol_cese"}, {50, "ntet_cese"},  {51, "npyr_cese"},
                                        {52, "nwdg_cese"}, {53, "nhex_cese"},  {8, "nnpvol_cese"}, {9, "nnpvol_cese"},
                                        {12, "ntet_cese"}, {54, "npyr_cese"},  {55, "nwdg_cese"},  {56, "nhex_cese"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom19[] = {
    {6, "nsurfvar_cese"}, {7, "nsurfvar_cese"}, {10, "nCESE_surfparts"}, {13, "nCESE_surfparts"}, {-1, nullptr}};
// The text of items 58 and 11 ties the faces to their count. It must stay the same in both rows;
// if just one were changed, item 11 would lose its count and the walk would refuse the file.
constexpr MultisolverItem kState19[] = {{1, "var"},           {57, "nnpsurf_cese"}, {58, "nelsurf_ces"},
                                        {16, "nnpsurf_cese"}, {11, "nelsurf_ces"},  {-1, nullptr}};
constexpr MultisolverItem kGeom20[] = {
    {6, "nvolvar_EM"}, {7, "nvolvar_EM"}, {10, "nEM_parts"}, {13, "nEM_parts"}, {-1, nullptr}};
constexpr MultisolverItem kState20[] = {{1, "var"},      {2, "nnpvol_em"}, {50, "ntet_em"},  {51, "npyr_em"},
                                        {52, "nwdg_em"}, {53, "nhex_em"},  {8, "nnpvol_em"}, {9, "nnpvol_em"},
                                        {12, "ntet_em"}, {54, "npyr_em"},  {55, "nwdg_em"},  {56, "nhex_em"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom21[] = {
    {6, "nsurfvar_EM"}, {7, "nsurfvar_EM"}, {10, "nEM_surfparts"}, {13, "nEM_surfparts"}, {-1, nullptr}};
constexpr MultisolverItem kState21[] = {{1, "var"},         {57, "nnpsurf_em"}, {58, "nelsurf_em"},
                                        {16, "nnpsurf_em"}, {11, "nelsurf_em"}, {-1, nullptr}};
constexpr MultisolverItem kGeom24[] = {
    {6, "nvolvar_cese"}, {7, "nvolvar_cese"}, {10, "nCESE_parts"}, {13, "nCESE_parts"}, {-1, nullptr}};
// Shared by the domain types 24 and 26, so a change here moves the state positions of both. Item 1
// has a text of its own and sizes none of the arrays in the list; it just gives the number of
// values per variable. With 6 nodes, 2 triangles and 1 quadrilateral the items take 16 + 24 + 72 +
// 32 + 20 = 164 bytes.
constexpr MultisolverItem kState24[] = {{1, "nele2d_cese"}, {2, "nnp2d_cese"},  {62, "ntri_cese"},
                                        {63, "nquad_cese"}, {8, "nnp2d_cese"},  {9, "nnp2d_cese"},
                                        {64, "ntri_cese"},  {65, "nquad_cese"}, {-1, nullptr}};
constexpr MultisolverItem kGeom25[] = {
    {6, "nsurfvar_cese"}, {7, "nsurfvar_cese"}, {10, "nCESE_surfparts"}, {13, "nCESE_surfparts"}, {-1, nullptr}};
// Items 1 and 2 share a text, and the first match wins, so the user node numbers (8) are sized by
// item 1 rather than by the node count in item 2. Item 17 takes 12 bytes for each of the elements
// counted in item 61.
constexpr MultisolverItem kState25[] = {{1, "nnpsurf2d_cese"}, {2, "nnpsurf2d_cese"},  {61, "nelsurf2d_cese"},
                                        {8, "nnpsurf2d_cese"}, {17, "nelsurf2d_cese"}, {-1, nullptr}};
constexpr MultisolverItem kGeom26[] = {
    {6, "nvolvar_cese"}, {7, "nvolvar_cese"}, {10, "nCESE_parts"}, {13, "nCESE_parts"}, {-1, nullptr}};
constexpr MultisolverItem kGeom27[] = {
    {6, "nsurfvar_cese"}, {7, "nsurfvar_cese"}, {10, "nCESE_surfparts"}, {13, "nCESE_surfparts"}, {-1, nullptr}};
// Differs from kState25 in the text of item 2, which here matches no other entry. Item 8 follows
// item 1 in both lists.
constexpr MultisolverItem kState27[] = {{1, "nnpsurf2d_cese"}, {2, "nnp2d_cese"},      {61, "nelsurf2d_cese"},
                                        {8, "nnpsurf2d_cese"}, {17, "nelsurf2d_cese"}, {-1, nullptr}};
// Item 1 carries the element text and stands first, so the connectivity (5) is sized by item 1 and
// not by the element count in item 3. Items 8 and 9 follow item 2. In a sound file items 1 and 3
// would agree, but the walk does not compare them.
constexpr MultisolverItem kGeom28[] = {{1, "numelsurf_cese"},   {2, "numnp_cese"},      {3, "numelsurf_cese"},
                                       {8, "numnp_cese"},       {9, "numnp_cese"},      {5, "numelsurf_cese"},
                                       {6, "nv_cese_cfd_ele"},  {7, "nv_cese_cfd_ele"}, {10, "nCESE_surfparts"},
                                       {13, "nCESE_surfparts"}, {-1, nullptr}};
// Quadrilateral connectivity (65) and user element numbers (59) both follow item 1, the first
// entry with their text. For 4 elements that is 80 and 16 bytes.
constexpr MultisolverItem kGeom29[] = {{1, "numel2d_cese"},    {2, "numnp2d_cese"},    {3, "numel2d_cese"},
                                       {8, "numnp2d_cese"},    {9, "numnp2d_cese"},    {65, "numel2d_cese"},
                                       {6, "nv_cese_cfd_ele"}, {7, "nv_cese_cfd_ele"}, {10, "nCESE_parts"},
                                       {13, "nCESE_parts"},    {59, "numel2d_cese"},   {-1, nullptr}};
// Elements are stored as item 17 with 12 bytes each, against 20 for the item 65 of kGeom29, and
// there are no user element numbers.
constexpr MultisolverItem kGeom30[] = {{1, "numelsurf2d_cese"},
                                       {2, "numnpsurf2d_cese"},
                                       {3, "numelsurf2d_cese"},
                                       {8, "numnpsurf2d_cese"},
                                       {9, "numnpsurf2d_cese"},
                                       {17, "numelsurf2d_cese"},
                                       {6, "nv_cese_cfd_ele"},
                                       {7, "nv_cese_cfd_ele"},
                                       {10, "nCESE_surfparts"},
                                       {13, "nCESE_surfparts"},
                                       {-1, nullptr}};
// Like kGeom29 without the closing item 59; the block of the next domain therefore starts right
// after the part list.
constexpr MultisolverItem kGeom31[] = {{1, "numel2daxi_cese"}, {2, "numnp2daxi_cese"}, {3, "numel2daxi_cese"},
                                       {8, "numnp2daxi_cese"}, {9, "numnp2daxi_cese"}, {65, "numel2daxi_cese"},
                                       {6, "nv_cese_cfd_ele"}, {7, "nv_cese_cfd_ele"}, {10, "nCESE_parts"},
                                       {13, "nCESE_parts"},    {-1, nullptr}};
constexpr MultisolverItem kGeom32[] = {{1, "numelsurf2daxi_cese"},
                                       {2, "numnpsurf2daxi_cese"},
                                       {3, "numelsurf2daxi_cese"},
                                       {8, "numnpsurf2daxi_cese"},
                                       {9, "numnpsurf2daxi_cese"},
                                       {17, "numelsurf2daxi_cese"},
                                       {6, "nv_cese_cfd_ele"},
                                       {7, "nv_cese_cfd_ele"},
                                       {10, "nCESE_surfparts"},
                                       {13, "nCESE_surfparts"},
                                       {-1, nullptr}};
constexpr MultisolverItem kGeom33[] = {
    {6, "nsurfvar_mech"}, {7, "nsurfvar_mech"}, {10, "nMech_surfparts"}, {13, "nMech_surfparts"}, {-1, nullptr}};
// Elements are counted by item 63 and stored as item 65. Coordinates are not part of the list, so
// a state gives user node numbers but no item 9.
constexpr MultisolverItem kState33[] = {{1, "nnp_cese"}, {2, "nnp_cese"},  {63, "nel_cese"},
                                        {8, "nnp_cese"}, {65, "nel_cese"}, {-1, nullptr}};
constexpr MultisolverItem kGeom34[] = {
    {6, "nsurfvar_mech"}, {7, "nsurfvar_mech"}, {10, "nMech2d_surfparts"}, {13, "nMech2d_surfparts"}, {-1, nullptr}};
// The counterpart of kState33 with beam elements: counted by item 61, stored as item 17.
constexpr MultisolverItem kState34[] = {{1, "nnp2dsurf_cese"}, {2, "nnp2dsurf_cese"},  {61, "nel2dsurf_cese"},
                                        {8, "nnp2dsurf_cese"}, {17, "nel2dsurf_cese"}, {-1, nullptr}};
// Variables and parts precede the mesh here, the reverse of kGeom2. Since items 1 and 2 share
// their text, both node arrays (8 and 9) follow item 1; items 5 and 59 follow item 3.
constexpr MultisolverItem kGeom35[] = {{6, "nv_dualcese"},      {7, "nv_dualcese"},      {10, "ndualcese_parts"},
                                       {13, "ndualcese_parts"}, {1, "numnp_dualcese"},   {2, "numnp_dualcese"},
                                       {3, "numelh_dualcese"},  {8, "numnp_dualcese"},   {9, "numnp_dualcese"},
                                       {5, "numelh_dualcese"},  {59, "numelh_dualcese"}, {-1, nullptr}};
// Faces are item 11 with 20 bytes each, sized by item 3. For 4 nodes and 1 face the part of the
// list from item 1 on takes 12 + 16 + 48 + 20 = 96 bytes.
constexpr MultisolverItem kGeom36[] = {
    {6, "nv_dualcese"},           {7, "nv_dualcese"},    {10, "ndualcese_surfsetIDs"},
    {13, "ndualcese_surfsetIDs"}, {1, "nsurf_dualcese"}, {2, "nsurf_dualcese"},
    {3, "numelsurf_dualcese"},    {8, "nsurf_dualcese"}, {9, "nsurf_dualcese"},
    {11, "numelsurf_dualcese"},   {-1, nullptr}};
// Shell connectivity (66) takes the place of item 5 in kGeom35, at 20 instead of 36 bytes an
// element. kGeom39 holds the same entries, so a change to the layout of one list does not reach
// the other.
constexpr MultisolverItem kGeom37[] = {{6, "nv_dualcese"},       {7, "nv_dualcese"},       {10, "ndualcese_parts"},
                                       {13, "ndualcese_parts"},  {1, "numnp_dualcese"},    {2, "numnp_dualcese"},
                                       {3, "numel2d_dualcese"},  {8, "numnp_dualcese"},    {9, "numnp_dualcese"},
                                       {66, "numel2d_dualcese"}, {59, "numel2d_dualcese"}, {-1, nullptr}};
// Surface elements are item 17, 12 bytes each; kGeom40 has the same order under another element
// text.
constexpr MultisolverItem kGeom38[] = {
    {6, "nv_dualcese"},           {7, "nv_dualcese"},    {10, "ndualcese_surfsetIDs"},
    {13, "ndualcese_surfsetIDs"}, {1, "nsurf_dualcese"}, {2, "nsurf_dualcese"},
    {3, "numsurf2D_dualcese"},    {8, "nsurf_dualcese"}, {9, "nsurf_dualcese"},
    {17, "numsurf2D_dualcese"},   {-1, nullptr}};
constexpr MultisolverItem kGeom39[] = {{6, "nv_dualcese"},       {7, "nv_dualcese"},       {10, "ndualcese_parts"},
                                       {13, "ndualcese_parts"},  {1, "numnp_dualcese"},    {2, "numnp_dualcese"},
                                       {3, "numel2d_dualcese"},  {8, "numnp_dualcese"},    {9, "numnp_dualcese"},
                                       {66, "numel2d_dualcese"}, {59, "numel2d_dualcese"}, {-1, nullptr}};
constexpr MultisolverItem kGeom40[] = {{6, "nv_dualcese"},
                                       {7, "nv_dualcese"},
                                       {10, "ndualcese_surfsetIDs"},
                                       {13, "ndualcese_surfsetIDs"},
                                       {1, "nsurf_dualcese"},
                                       {2, "nsurf_dualcese"},
                                       {3, "numsurfel2daxi_dualcese"},
                                       {8, "nsurf_dualcese"},
                                       {9, "nsurf_dualcese"},
                                       {17, "numsurfel2daxi_dualcese"},
                                       {-1, nullptr}};
// Item 3 stands here and again in kState41. The geometry's value sizes the user element numbers
// (59) that follow it, while each state has an element count of its own.
constexpr MultisolverItem kGeom41[] = {{6, "nvolvar_dualcese"},
                                       {7, "nvolvar_dualcese"},
                                       {10, "nDUALCESE_parts"},
                                       {13, "nDUALCESE_parts"},
                                       {3, "nel_dualcese"},
                                       {59, "nel_dualcese"},
                                       {-1, nullptr}};
// A state reads its own item 3 before item 5 is sized, so the connectivity follows the state's
// element count, not the geometry's. With 8 nodes and 1 element the items take 12 + 32 + 96 + 36 =
// 176 bytes.
constexpr MultisolverItem kState41[] = {{1, "nnpvol_dualcese"}, {2, "nnpvol_dualcese"}, {3, "nel_dualcese"},
                                        {8, "nnpvol_dualcese"}, {9, "nnpvol_dualcese"}, {5, "nel_dualcese"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom42[] = {{6, "nsurfvar_dualcese"},
                                       {7, "nsurfvar_dualcese"},
                                       {10, "nDUALCESE_surfsetIDs"},
                                       {13, "nDUALCESE_surfsetIDs"},
                                       {-1, nullptr}};
// Unlike kState16, this surface list stores coordinates (9) next to the node numbers, so the two
// kinds of surface are not read alike.
constexpr MultisolverItem kState42[] = {{1, "nnpsurf_dualcese"},
                                        {2, "nnpsurf_dualcese"},
                                        {3, "nelsurf_dualcese"},
                                        {8, "nnpsurf_dualcese"},
                                        {9, "nnpsurf_dualcese"},
                                        {11, "nelsurf_dualcese"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom43[] = {{6, "nvolvar_dualcese"},
                                       {7, "nvolvar_dualcese"},
                                       {10, "nDUALCESE2D_parts"},
                                       {13, "nDUALCESE2D_parts"},
                                       {3, "nel_dualcese"},
                                       {59, "nel_dualcese"},
                                       {-1, nullptr}};
// Same layout as kState41 up to the last entry, where shell connectivity (66) takes 20 bytes an
// element instead of 36. kState45 repeats these entries for type 45.
constexpr MultisolverItem kState43[] = {{1, "nnp2d_dualcese"}, {2, "nnp2d_dualcese"}, {3, "nel2d_dualcese"},
                                        {8, "nnp2d_dualcese"}, {9, "nnp2d_dualcese"}, {66, "nel2d_dualcese"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom44[] = {{6, "nsurfvar_dualcese"},
                                       {7, "nsurfvar_dualcese"},
                                       {10, "nDUALCESE2D_surfsetIDs"},
                                       {13, "nDUALCESE2D_surfsetIDs"},
                                       {-1, nullptr}};
// Elements are item 17 with 12 bytes each. kState46 holds the same entries, so the types 44 and 46
// have equal state layouts for equal counts.
constexpr MultisolverItem kState44[] = {{1, "nnpsurf2d_dualcese"},
                                        {2, "nnpsurf2d_dualcese"},
                                        {3, "nsurfel2d_dualcese"},
                                        {8, "nnpsurf2d_dualcese"},
                                        {9, "nnpsurf2d_dualcese"},
                                        {17, "nsurfel2d_dualcese"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom45[] = {{6, "nvolvar_dualcese"},
                                       {7, "nvolvar_dualcese"},
                                       {10, "nDUALCESE_parts"},
                                       {13, "nDUALCESE_parts"},
                                       {3, "nel_dualcese"},
                                       {59, "nel_dualcese"},
                                       {-1, nullptr}};
constexpr MultisolverItem kState45[] = {{1, "nnp2d_dualcese"}, {2, "nnp2d_dualcese"}, {3, "nel2d_dualcese"},
                                        {8, "nnp2d_dualcese"}, {9, "nnp2d_dualcese"}, {66, "nel2d_dualcese"},
                                        {-1, nullptr}};
constexpr MultisolverItem kGeom46[] = {{6, "nsurfvar_dualcese"},
                                       {7, "nsurfvar_dualcese"},
                                       {10, "nDUALCESE_surfsetIDs"},
                                       {13, "nDUALCESE_surfsetIDs"},
                                       {-1, nullptr}};
constexpr MultisolverItem kState46[] = {{1, "nnpsurf2d_dualcese"},
                                        {2, "nnpsurf2d_dualcese"},
                                        {3, "nsurfel2d_dualcese"},
                                        {8, "nnpsurf2d_dualcese"},
                                        {9, "nnpsurf2d_dualcese"},
                                        {17, "nsurfel2d_dualcese"},
                                        {-1, nullptr}};
// Extra geometry of a type 14 domain, walked when its flag has both bit 0x1 and bit 0x10, at the
// place where item 101 stands in the list. The walk skips codes below 30, so the entries 0 and 20
// take no bytes. Item 34 is sized by the sum of the values in item 33: with 5 edges and 2 edge
// domains of 2 and 3 edges, the items 30 to 34 take 4 + 4 + 60 + 8 + 20 = 96 bytes.
constexpr MultisolverItem kBemEdgeList[] = {{0, "1"},
                                            {20, nullptr},
                                            {0, "2"},
                                            {30, "nedges_bem_em"},
                                            {31, "nedgedomain_bem_em"},
                                            {32, "nedges_bem_em"},
                                            {33, "nedgedomain_bem_em"},
                                            {34, "nedgedomain_bem_em"},
                                            {-1, nullptr}};
// Looked up by the code in front, so row order is free, but a code must not appear twice: the
// first row would hide the second. Codes without a row, such as 12, 13 and 22, make the geometry
// walk refuse the file. The rows with a state list are those with 3 just before the name. Each
// type needs item 6 in its geometry list and item 1 in one of its lists, since the state walk asks
// for both.
constexpr MultisolverDomainType kDomainTypes[] = {
    {14, 2, 1, 1, "EM BEM", kGeom14, nullptr},
    {6, 3, 1, 0, "EM solid integ. pts", kGeom6, nullptr},
    {7, 4, 1, 0, "EM tshell integ. pts", kGeom7, nullptr},
    {8, 2, 1, 0, "EM shell integ. pts", kGeom8, nullptr},
    {47, 1, 1, 0, "EM beam integ. pts", kGeom47, nullptr},
    {9, 3, 1, 0, "EM solid centroid", kGeom9, nullptr},
    {10, 4, 1, 0, "EM tshell centroid", kGeom10, nullptr},
    {11, 2, 1, 0, "EM shell centroid", kGeom11, nullptr},
    {23, 14, 0, 0, "EM node", kGeom23, nullptr},
    {2, 3, 1, 1, "CESE CFD element", kGeom2, nullptr},
    {0, 3, 0, 1, "Incompressible FEM CFD", kGeom0, nullptr},
    {5, 3, 0, 2, "Radiation transport", kGeom5, nullptr},
    {4, 3, 1, 2, "Radiation transport FULL", kGeom4, nullptr},
    {1, 3, 0, 1, "CESE CFD node", kGeom1, nullptr},
    {3, 3, 1, 1, "CESE CFD taylor series", kGeom3, nullptr},
    {15, 3, 0, 3, "ICFD", kGeom15, kState15},
    {16, 2, 0, 3, "ICFD surface", kGeom16, kState16},
    {17, 46, 0, 3, "Stochastic particles", kGeom17, kState17},
    {18, 3, 1, 3, "CESE CFD", kGeom18, kState18},
    {19, 2, 1, 3, "CESE CFD surface", kGeom19, kState19},
    {20, 3, 0, 3, "EM nodes", kGeom20, kState20},
    {21, 2, 0, 3, "EM surface nodes", kGeom21, kState21},
    {24, 2, 1, 3, "CESE 2D CFD", kGeom24, kState24},
    {25, 2, 1, 3, "CESE 2D CFD surface", kGeom25, kState25},
    {26, 2, 1, 3, "CESE 2D axisym CFD", kGeom26, kState24},
    {27, 2, 1, 3, "CESE 2D axisym CFD surface", kGeom27, kState27},
    {28, 2, 1, 1, "CESE CFD surface element", kGeom28, nullptr},
    {29, 2, 1, 1, "CESE 2D CFD element", kGeom29, nullptr},
    {30, 2, 1, 1, "CESE 2D CFD surface element", kGeom30, nullptr},
    {31, 2, 1, 1, "CESE 2D axisym CFD element", kGeom31, nullptr},
    {32, 2, 1, 1, "CESE 2D axisym surface CFD element", kGeom32, nullptr},
    {33, 2, 0, 3, "Mechanics surface element", kGeom33, kState33},
    {34, 1, 0, 3, "Mechanics 2D surface element", kGeom34, kState34},
    {35, 3, 0, 1, "dual CESE compressible CFD", kGeom35, nullptr},
    {36, 2, 0, 1, "dual CESE surface nodes", kGeom36, nullptr},
    {37, 2, 0, 1, "dual CESE 2D compressible CFD", kGeom37, nullptr},
    {38, 1, 0, 1, "dual CESE 2D surface nodes", kGeom38, nullptr},
    {39, 2, 0, 1, "dual CESE 2D axisym comp. CFD", kGeom39, nullptr},
    {40, 1, 0, 1, "dual CESE 2D axisym surf nodes", kGeom40, nullptr},
    {41, 3, 0, 3, "adaptive dual CESE compressible CFD", kGeom41, kState41},
    {42, 2, 0, 3, "adaptive dual CESE surface nodes", kGeom42, kState42},
    {43, 2, 0, 3, "adaptive dual CESE 2D compressible CFD", kGeom43, kState43},
    {44, 1, 0, 3, "adaptive dual CESE 2D surf nodes", kGeom44, kState44},
    {45, 2, 0, 3, "adaptive dual CESE 2D axisym comp. CFD", kGeom45, kState45},
    {46, 1, 0, 3, "adaptive dual CESE 2D axisym surf nodes", kGeom46, kState46},
};
// The code is a key, not an index: 132 has no row, and 201 stands behind 1048. Display names
// repeat, "Pressure" for 0, 21 and 87 among them, so a name does not identify a variable. The
// code's range also decides how many values an entity has, see GetMSVarSize; a row placed in the
// wrong thousand would shift the variables that follow it in a state. Row 3000 is the stem of the
// numbered names above it.
constexpr MultisolverVarInfo kVariables[] = {
    {"Pressure", "V7PL_Pressure_INS", 0},
    {"Temperature", "V7PL_Temperature_INS", 1},
    {"Enstrophy", "V7PL_Enstrophy_INS", 2},
    {"Helicity", "V7PL_Helicity_INS", 3},
    {"Stream function", "V7PL_Stream_function_INS", 4},
    {"Enthalpy", "V7PL_Enthalpy_INS", 5},
    {"Turbulent KE", "V7PL_Turbulent_KE_INS", 6},
    {"Turbulent eps", "V7PL_Turbulent_eps_INS", 7},
    {"Eddy Viscosity", "V7PL_Eddy_Viscosity_INS", 8},
    {"Density", "V7PL_Density_INS", 9},
    {"Volume fraction-1", "V7PL_VolFractSpec1_INS", 10},
    {"Volume fraction-2", "V7PL_VolFractSpec2_INS", 11},
    {"Volume fraction-3", "V7PL_VolFractSpec3_INS", 12},
    {"Volume fraction-4", "V7PL_VolFractSpec4_INS", 13},
    {"Volume fraction-5", "V7PL_VolFractSpec5_INS", 14},
    {"Volume fraction-6", "V7PL_VolFractSpec6_INS", 15},
    {"Volume fraction-7", "V7PL_VolFractSpec7_INS", 16},
    {"Volume fraction-8", "V7PL_VolFractSpec8_INS", 17},
    {"Volume fraction-9", "V7PL_VolFractSpec9_INS", 18},
    {"Volume fraction-10", "V7PL_VolFractSpec10_INS", 19},
    {"Density", "V7PL_Density_CESE", 20},
    {"Pressure", "V7PL_Pressure_CESE", 21},
    {"Temperature", "V7PL_Temperature_CESE", 22},
    {"Total energy", "V7PL_Total_energy_CESE", 23},
    {"Internal energy", "V7PL_Internal_energy_CESE", 24},
    {"Enthalpy", "V7PL_Enthalpy_CESE", 25},
    {"Entropy", "V7PL_Entropy_CESE", 26},
    {"Stream function", "V7PL_Stream_function_CESE", 27},
    {"Density Taylor series", "V7PL_Density_TS_CESE", 28},
    {"Total energy Taylor series", "V7PL_Total_energy_TS_CESE", 29},
    {"Temperature radflow", "V7PL_Temperature_radflow", 30},
    {"Intensity radflow", "V7PL_Intensity_radflow", 31},
    {"Scalar potential", "V7PL_Scalar_potential", 32},
    {"Electrical conductivity", "V7PL_Electrical_conductivity", 33},
    {"Ohm heating power FEM", "V7PL_Ohm_heating_power_FEM", 34},
    {"Ohm heating power", "V7PL_Ohm_heating_power_BEM", 35},
    {"Fluid temperature", "V7PL_Temperature_PFEM", 36},
    {"Fluid pressure", "V7PL_Pressure_PFEM", 37},
    {"Turb. K.E.", "V7PL_K_PFEM", 38},
    {"Turb. eps.", "V7PL_eps_PFEM", 39},
    {"Particle size", "V7PL_particle_size", 40},
    {"Particle temperature", "V7PL_particle_temperature", 41},
    {"# of child particles", "V7PL_particle_cnt_child_particles", 42},
    {"Fluid vorticity", "V7PL_Vorticity_PFEM", 43},
    {"Pressure Coefficient", "V7PL_Cp_PFEM", 44},
    {"Q Criterion", "V7PL_Qc_PFEM", 45},
    {"Surface Shear", "V7PL_Shear_PFEM", 46},
    {"Void fraction", "V7PL_void_fraction_CESE", 47},
    {"Schlieren_number", "V7PL_schlieren_number_CESE", 48},
    {"Level Set", "V7PL_levelset_PFEM", 49},
    {"Average pressure", "V7PL_avg_pressure_PFEM", 50},
    {"Turbulent viscosity", "V7PL_turbulant_visc_PFEM", 51},
    {"Relative permeability", "V7PL_relative_mu", 52},
    {"Heat Conv. Coefficient", "V7PL_HCC_PFEM", 53},
    {"Heat Flux", "V7PL_heatflux_PFEM", 54},
    {"Y Plus", "V7PL_YPLUS_PFEM", 55},
    {"Uniformity Index", "V7PL_UINDEX_PFEM", 56},
    {"Viscosity", "V7PL_VISCOUS_PFEM", 57},
    {"randle r0", "V7PL_RAND_r0_EM", 58},
    {"randle r10", "V7PL_RAND_r10_EM", 59},
    {"randle c10", "V7PL_RAND_c10_EM", 60},
    {"randle soc", "V7PL_RAND_soc_EM", 61},
    {"randle i", "V7PL_RAND_i_EM", 62},
    {"randle u", "V7PL_RAND_u_EM", 63},
    {"randle v", "V7PL_RAND_v_EM", 64},
    {"randle vc", "V7PL_RAND_vc_EM", 65},
    {"randle temperature", "V7PL_RAND_temperature_EM", 66},
    {"randle r0*I^2", "V7PL_RAND_P_JHR_EM", 67},
    {"randle I*T*dudt", "V7PL_RAND_P_dudt_EM", 68},
    {"Thermal diffusivity", "V7PL_ALPHA_PFEM", 69},
    {"CFL number", "V7PL_CFL_PFEM", 70},
    {"RANS Cmu", "V7PL_CMU_PFEM", 71},
    {"Turbulent Intens", "V7PL_TURBINTENS_PFEM", 72},
    {"Surf mass flow rate", "V7PL_mass_flow_rate_CESE", 73},
    {"Surf fluid FSI pressure", "V7PL_Surf_Pressure_MECH", 74},
    {"Surf interface temperature", "V7PL_interface_Temperature_MECH", 75},
    {"Surf solid heat flux", "V7PL_Surf_solid_Heat_Flux_MECH", 76},
    {"Surf fluid heat flux", "V7PL_Surf_fluid_Heat_Flux_MECH", 77},
    {"Surf net heat flux rate", "V7PL_Surf_Net_HeatFluxRate_MECH", 78},
    {"Average HTC", "V7PL_HCCAVG_PFEM", 79},
    {"Average Temperature", "V7PL_TemperatureAVG_PFEM", 80},
    {"Average Heat Flux", "V7PL_HeatfluxAVG_PFEM", 81},
    {"Wetness", "V7PL_WETNESS_PFEM", 82},
    {"randle areaCircuit", "V7PL_RAND_areaCircuit_EM", 83},
    {"randle areaCell", "V7PL_RAND_areaCell_EM", 84},
    {"Potential", "V7PL_PFEM_potential", 85},
    {"Density", "V7PL_Density_DUALCESE", 86},
    {"Pressure", "V7PL_Pressure_DUALCESE", 87},
    {"Temperature", "V7PL_Temperature_DUALCESE", 88},
    {"Total energy", "V7PL_Tot energy_DUALCESE", 89},
    {"Schlieren_number", "V7PL_schlieren_no_DUALCESE", 90},
    {"Void fraction", "V7PL_void fract_DUALCESE", 91},
    {"Internal energy", "V7PL_Intnl energy_DUALCESE", 92},
    {"Enthalpy", "V7PL_Enthalpy_DUALCESE", 93},
    {"Entropy", "V7PL_Entropy_DUALCESE", 94},
    {"Surface mass flow rate", "V7PL_MassFlowRate_DUALCESE", 95},
    {"Transmembrane potential", "V7PL_EP_TMpotential", 96},
    {"Activation time", "V7PL_EP_acttime", 97},
    {"Ca2+ Concentration", "V7PL_EP_ca2concen", 98},
    {"Bulk Temperature", "V7PL_TBULK_PFEM", 99},
    {"Volumic Ohm Power", "V7PL_Ohm_heating_power_vol", 100},
    {"Tshell Randles SOC", "V7PL_Tshell_rdlsoc", 101},
    {"Tshell Randles Current", "V7PL_Tshell_rdlcur", 102},
    {"Tshell Randles R0", "V7PL_Tshell_rdlr0", 103},
    {"Tshell Randles R10", "V7PL_Tshell_rdlr10", 104},
    {"Tshell Randles C10", "V7PL_Tshell_rdlc10", 105},
    {"Tshell Randles JHR", "V7PL_Tshell_rdljhr", 106},
    {"Tshell Randles Rev. Heat", "V7PL_Tshell_rdlrev", 107},
    {"Turbulent Tplus", "V7PL_TPLUS_PFEM", 108},
    {"Turbulent Heat Flux", "V7PL_QTURB_PFEM", 109},
    {"EM conductivity", "V7PL_Nodal_cond_EM", 110},
    {"EM Potential", "V7PL_Nodal_pot_EM", 111},
    {"EM Ohm Power", "V7PL_Nodal_jhr", 112},
    {"EM Volumic Ohm Power", "V7PL_Nodal_jhrvol", 113},
    {"EM Magnetic Pressure", "V7PL_Nodal_magpre", 114},
    {"EM local contact Resistance", "V7PL_Nodal_contres", 115},
    {"EM local contact Current", "V7PL_Nodal_contcurr", 116},
    {"EM local contact JHR", "V7PL_Nodal_contjhr", 117},
    {"EM local contact Pot", "V7PL_Nodal_contpot", 118},
    {"Conductivity Positive CC", "V7PL_conductivity_CC1", 119},
    {"Conductivity Negative CC", "V7PL_conductivity_CC2", 120},
    {"Scalar Potential Positive CC", "V7PL_scalarpot_CC1", 121},
    {"Scalar Potential Negative CC", "V7PL_scalarpot_CC2", 122},
    {"Multiphase volume fraction", "V7PL_VolumeFraction_DUALCESE", 123},
    {"Multiphase reactant mass fraction", "V7PL_ReactMassFraction_DUALCESE", 124},
    {"Magnetic scalar potential", "V7PL_nodal_magScalPot", 125},
    {"EP Transmembrane Pot", "V7PL_EP_Nodal_TMpot", 126},
    {"EP Extra Cell Pot", "V7PL_EP_Nodal_extraCellPot", 127},
    {"EP Intra Cell Pot", "V7PL_EP_Nodal_intraCellPot", 128},
    {"EP Activ. Time", "V7PL_EP_Nodal_actTime", 129},
    {"EP Ca2+ Concentration", "V7PL_EP_Nodal_ca2concen", 130},
    {"Concentration", "V7PL_Concentration_PFEM", 131},
    {"Top Surface Pressure", "V7PL_EMBED_PRE1", 133},
    {"Bottom Surface Pressure", "V7PL_EMBED_PRE2", 134},
    {"Fluid_Velocity", "V7PL_Velocity_INS", 1000},
    {"Vorticity", "V7PL_Vorticity_INS", 1001},
    {"Fluid_Velocity", "V7PL_Velocity_CESE", 1002},
    {"Vorticity", "V7PL_Vorticity_CESE", 1003},
    {"Momentum", "V7PL_Momentum_CESE", 1004},
    {"Momentum Taylor series", "V7PL_Momentum_TS_CESE", 1005},
    {"E-field radflow", "V7PL_E_field_radflow", 1006},
    {"H-field radflow", "V7PL_H_field_radflow", 1007},
    {"Current density FEM", "V7PL_Current_density_FEM", 1008},
    {"Electric field FEM", "V7PL_Electric_field_FEM", 1009},
    {"Magnetic field FEM", "V7PL_Magnetic_field_FEM", 1010},
    {"Lorentz force FEM", "V7PL_Lorentz_force_FEM", 1011},
    {"Vector potential FEM", "V7PL_Vector_potential_FEM", 1012},
    {"Current density", "V7PL_Current_density_BEM", 1013},
    {"Electric field", "V7PL_Electric_field_BEM", 1014},
    {"B field", "V7PL_Magnetic_field_BEM", 1015},
    {"Lorentz force", "V7PL_Lorentz_force_BEM", 1016},
    {"Vector potential", "V7PL_Vector_potential_BEM", 1017},
    {"Surface current", "V7PL_Surface_current", 1018},
    {"Surface magnetic field", "V7PL_Surface_magnetic_field", 1019},
    {"Surface Lorentz force", "V7PL_Surface_Lorentz_force", 1020},
    {"Fluid velocity", "V7PL_Velocity_PFEM", 1021},
    {"Fluid vorticity vector", "V7PL_Vorticity_vector_PFEM", 1022},
    {"Particle velocity", "V7PL_particle_velocity", 1023},
    {"Average velocity", "V7PL_Average_Velocity_PFEM", 1024},
    {"H field", "V7PL_H_field_BEM", 1025},
    {"Magnetization", "V7PL_magnetization_BEM", 1026},
    {"Near Field Velocity", "V7PL_NF_Velocity_PFEM", 1027},
    {"Drag Distribution", "V7PL_DRAG_PFEM", 1028},
    {"Surface Shear Vector", "V7PL_Shear_vect_PFEM", 1029},
    {"Surf drag", "V7PL_drag_CESE", 1030},
    {"Surf fluid FSI force", "V7PL_Surf_Fuild_Force_MECH", 1031},
    {"Surf solid displacement", "V7PL_Surf_Displacement_MECH", 1032},
    {"Surf solid velocity", "V7PL_Surf_Velocity_MECH", 1033},
    {"Surf solid acceleration", "V7PL_Surf_Acceleration_MECH", 1034},
    {"randle i vector", "V7PL_RAND_i_vector_EM", 1035},
    {"Avg Surface Shear Vector", "V7PL_Shearavg_vect_PFEM", 1036},
    {"Drag Force", "V7PL_DRAG_element_PFEM", 1037},
    {"Fluid_velocity", "V7PL_Velocity_DUALCESE", 1038},
    {"Vorticity", "V7PL_Vorticity_DUALCESE", 1039},
    {"Momentum", "V7PL_Momentum_DUALCESE", 1040},
    {"Surface drag force", "V7PL_dragforce_DUALCESE", 1041},
    {"EM Current", "V7PL_Nodal_curr_EM", 1042},
    {"EM Electric Field", "V7PL_Nodal_ef_EM", 1043},
    {"Current density Positive CC", "V7PL_Current_density_CC1", 1044},
    {"Current density Negative CC", "V7PL_Current_density_CC2", 1045},
    {"EM Surface Magnetic Force", "V7PL_Nodal_SURFMAGFORCE", 1046},
    {"Interstitial velocity", "V7PL_interstaveraged_vel_PFEM", 1047},
    {"Applied Pressure vector", "V7PL_PressureDir_PFEM", 1048},
    {"Quality Index Factor", "V7PL_Quality_Index_PFEM", 201},
    {"grad(velocity)", "V7PL_INS_VELOCITY_GRAD", 2000},
    {"Mass fraction-", "V7PL_CHEM_SPECIES", 3000},
};

constexpr int kDomainTypeCount = sizeof(kDomainTypes) / sizeof(kDomainTypes[0]);
constexpr int kVariableCount = sizeof(kVariables) / sizeof(kVariables[0]);
// Stops the build when a row is lost or added by accident; a wanted change to a table has to
// adjust its number here too.
static_assert(kDomainTypeCount == 45, "domain-type rows");
static_assert(kVariableCount == 186, "variable rows");

// A null list is an ordinary case, as a type without state items has one. The list must end with
// -1, the one thing that stops the loop.
bool ListHolds(const MultisolverItem* list, int item) {
    if (!list) return false;
    for (; list->item != -1; ++list)
        if (list->item == item) return true;
    return false;
}

// Ties an item code from the lists to the way it is sized. The shape tells where the number of
// records comes from, recordBytes how long each one is.
struct ItemInfo {
    int code;
    const char* name;
    MsItemShape shape;
    // Bytes of the 4-byte-word layout, not of the file; the word factor is applied later, when a
    // position is turned into a file offset. 0 for counts and for shapes without records of their
    // own.
    int recordBytes;
};

// Connectivity records grow with the element: 16 bytes for a triangle (4 words), 20 for a
// tetrahedron, 36 for a hexahedron (9 words). For the items 34, 36 and 102 the walk uses a fixed 4
// bytes a record instead of this column, while the reads use the column, so the two have to stay
// equal. A new code in a list needs a row here; without one the walk would pass it without moving,
// and the positions behind it would be wrong.
constexpr ItemInfo kItems[] = {
    {1, "SIZE_VARIABLE_COMPONENT", MsItemShape::Count, 0},
    {2, "NUMBER_OF_NODES", MsItemShape::Count, 0},
    {3, "NUMBER_OF_ELEMENTS", MsItemShape::Count, 0},
    {4, "NUMBER_INTEGRATION_POINTS", MsItemShape::Count, 0},
    {5, "ELEMENT_CONNECTIVITY", MsItemShape::Array, 36},
    {6, "NUMBER_OF_OUTPUT_VARS", MsItemShape::Count, 0},
    {7, "ARRAY_OF_OUTPUT_VARS", MsItemShape::Array, 4},
    {8, "USER_NODE_NUMBERS", MsItemShape::Array, 4},
    {9, "NODAL_COORDINATES", MsItemShape::Array, 12},
    {10, "NUMBER_OF_PARTS", MsItemShape::Count, 0},
    {11, "ELEMENT_CONNECTIVITY_FACES", MsItemShape::Array, 20},
    {12, "ELEMENT_CONNECTIVITY_TETRA", MsItemShape::Array, 20},
    {13, "PARTS_LIST", MsItemShape::Array, 8},
    {15, "PARTICLE_LIST", MsItemShape::None, 0},
    {16, "SURFACE_NODE_LIST", MsItemShape::Array, 4},
    {17, "ELEMENT_CONNECTIVITY_BEAM", MsItemShape::Array, 12},
    {20, "BEM_FLAG_MARKER", MsItemShape::None, 0},
    {30, "NUMBER_OF_EDGES", MsItemShape::Count, 0},
    {31, "NUMBER_OF_EDGE_DOMAIN", MsItemShape::Count, 0},
    {32, "NODE_EDGE_CONNECTIVITY", MsItemShape::Array, 12},
    {33, "NUMBER_OF_EDGES_PER_DOMAIN", MsItemShape::Array, 4},
    {34, "EDGE_DOMAIN_LIST", MsItemShape::EdgeDomainList, 4},
    {35, "NUMBER_OF_ENERGY_GROUPS", MsItemShape::Count, 0},
    {36, "ARRAY_ENERGY_GROUP_NODES", MsItemShape::EnergyGroupNodes, 4},
    {37, "NUMBER_OF_OUTPUT_VARS_ENERGY", MsItemShape::Count, 0},
    {38, "ARRAY_OF_OUTPUT_VARS_ENERGY", MsItemShape::Array, 4},
    {50, "NUMBER_OF_TETRAHEDRAL_ELEMENTS", MsItemShape::Count, 0},
    {51, "NUMBER_OF_PYRAMID_ELEMENTS", MsItemShape::Count, 0},
    {52, "NUMBER_OF_WEDGE_ELEMENTS", MsItemShape::Count, 0},
    {53, "NUMBER_OF_HEXAHEDRAL_ELEMENTS", MsItemShape::Count, 0},
    {54, "ELEMENT_CONNECTIVITY_PYRAM", MsItemShape::Array, 24},
    {55, "ELEMENT_CONNECTIVITY_WEDGE", MsItemShape::Array, 28},
    {56, "ELEMENT_CONNECTIVITY_HEXA", MsItemShape::Array, 36},
    {57, "NUMBER_OF_NODES_SURFACE", MsItemShape::Count, 0},
    {58, "NUMBER_OF_SURFACE_ELEMENTS", MsItemShape::Count, 0},
    {59, "USER_ELEMENT_NUMBERS", MsItemShape::Array, 4},
    {60, "NODE_LIST", MsItemShape::Array, 4},
    {61, "NUMBER_OF_BEAM_ELEMENTS", MsItemShape::Count, 0},
    {62, "NUMBER_OF_TRIANGULAR_ELEMENTS", MsItemShape::Count, 0},
    {63, "NUMBER_OF_QUADRILATERAL_ELEMENTS", MsItemShape::Count, 0},
    {64, "ELEMENT_CONNECTIVITY_TRIA", MsItemShape::Array, 16},
    {65, "ELEMENT_CONNECTIVITY_QUAD", MsItemShape::Array, 20},
    {66, "ELEMENT_CONNECTIVITY_SHELL", MsItemShape::Array, 20},
    {100, "SOLVER_FLAG", MsItemShape::Count, 0},
    {101, "SOLVER_FLAG_GROUP", MsItemShape::SolverFlagGroup, 0},
    {102, "RADIATION_MESH_HEADER", MsItemShape::MeshHeader, 4},
};

// Null for a code without a row; the three lookups that use it turn that into the shape None, 0
// bytes and an empty name, so none of them throws.
const ItemInfo* FindItem(int item) {
    for (const ItemInfo& i : kItems)
        if (i.code == item) return &i;
    return nullptr;
}

}  // namespace

MsItemShape GetMSItemShape(int item) {
    const ItemInfo* i = FindItem(item);
    return i ? i->shape : MsItemShape::None;
}

// A count gives 0 although it fills a word in the file: its value is kept by the walk and is never
// read as an array. For item 55 the answer is 28, so 10 wedges make 280 bytes.
int GetMSItemRecordBytes(int item) {
    const ItemInfo* i = FindItem(item);
    return i && i->shape != MsItemShape::Count ? i->recordBytes : 0;
}

std::string GetMSItemName(int item) {
    const ItemInfo* i = FindItem(item);
    return i ? i->name : "";
}

// The rows are static, so pointers into them stay valid for as long as the program runs;
// FindMultisolverDomainType relies on this when it hands out a row.
MultisolverTableRef<MultisolverDomainType> GetMultisolverDomainTypeTable() { return {kDomainTypes, kDomainTypeCount}; }

MultisolverTableRef<MultisolverVarInfo> GetMultisolverVarTable() { return {kVariables, kVariableCount}; }

// Returns the full list, leading entries included. A caller that walks it has to skip codes below
// 30 itself, as the layout walk does.
const MultisolverItem* GetBemEdgeList() { return kBemEdgeList; }

// Null for an unknown code, which the callers here answer in different ways: false, 0, an empty
// name or an exception.
const MultisolverDomainType* FindMultisolverDomainType(int code) {
    const auto t = GetMultisolverDomainTypeTable();
    for (int i = 0; i < t.rowCount; ++i)
        if (t.rows[i].code == code) return &t.rows[i];
    return nullptr;
}

// A single adaptive domain makes the state scan walk the blocks of each state anew; without one it
// takes the length of the first state for the rest and just shifts the positions. Type 14 has no
// state list but is treated as adaptive all the same, so it is tested before the table.
bool IsAdaptiveDomain(int type) {
    if (type == 14) return true;
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    return row && row->domainClass == 3;
}

bool IsItemExist4Solver(int item, int type) {
    return IsGeomItemExist4Solver(item, type) || IsStateItemExist4Solver(item, type);
}

// Looks at the type's own geometry list. The edge items 30 to 34, which a type 14 domain can have
// through kBemEdgeList, are not in it and give false.
bool IsGeomItemExist4Solver(int item, int type) {
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    return row && ListHolds(row->geometryItems, item);
}

// Together with the geometry test this decides whose record the walk uses within a state: an item
// listed just for the geometry goes to the geometry's record, while one in both lists, such as
// item 3 of type 41, goes to the state's own.
bool IsStateItemExist4Solver(int item, int type) {
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    return row && ListHolds(row->stateItems, item);
}

// A fixed set, not derived from the table: other types named as surfaces, 25 and 27 for instance,
// give false, and a new type has to be added by hand.
bool IsFollowSurfaceDomain(int type) { return type == 16 || type == 19 || type == 21 || type == 36 || type == 42; }

// An unknown type answers 0 and not an error, so 0 does not prove that the type exists. Domain
// class 0 gives -1 whatever location its row holds.
int GetDomainDataLocation(int type) {
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    if (!row) return 0;
    return row->domainClass != 0 ? row->dataLocation : -1;
}

// The one lookup by type that throws on an unknown code, here with code 3; the geometry walk uses
// the same text with code 6.
int GetDomainElementKind(int type) {
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    if (!row) throw V7plotException("domain id do not match!", 3);
    return row->elementKind;
}

std::string GetDomainName(int type) {
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    return row ? row->name : "";
}

// Ties each entry to the first earlier one with the same size variable. In kGeom6, item 7 passes
// 1, 2, 3 and 4 and stops at 6, which gives 7 -> 6. Counts can be tied as well, such as 2 -> 1 in
// kState25, which has no effect on their size.
void AddRelatedItems(MSRelatedItems& related, const MultisolverItem* list) {
    if (!list) return;
    for (const MultisolverItem* e = list; e->item != -1; ++e) {
        const MultisolverItem* f = list;
        for (; f != e; ++f) {
            if (f->item == e->item) break;
            // Entries without a size variable match nothing; the null test also keeps strcmp from
            // being called on a null pointer.
            if (f->sizeVariable && e->sizeVariable && std::strcmp(f->sizeVariable, e->sizeVariable) == 0) break;
        }
        // With no match f has reached e itself, so the codes are equal and nothing is stored; the
        // same holds for a code that repeats, like the two 0 entries of kBemEdgeList. emplace
        // keeps a link that an earlier list has already set.
        if (f->item != e->item) related.emplace(e->item, f->item);
    }
}

// Has to run before a domain's items are walked, as the walk looks the type up and fails without
// an entry. Domains of one type share the result, so a second call returns at once. An unknown
// type leaves no entry behind.
void BuildRelateItemList(std::map<int, MSRelatedItems>& relateItemList, int type) {
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    if (!row || relateItemList.count(type)) return;
    MSRelatedItems& related = relateItemList[type];
    // Each list is searched by itself, so an array can be tied just to a count of its own list.
    // For type 15 this call gives 7 -> 6 and 13 -> 10, and the state list adds 8 -> 2 and 12 ->
    // 50.
    AddRelatedItems(related, row->geometryItems);
    if (type == 14) AddRelatedItems(related, kBemEdgeList);
    AddRelatedItems(related, row->stateItems);
}

// Number of values, not bytes, that a variable has for n entities. For n = 200, code 1000 gives
// 600 values (2400 bytes), code 2000 gives 1200, and code 21 or 3005 gives 200. The state walk
// adds these up to find the next variable, so the ranges here fix the positions in the file. A
// count from a 4-byte word cannot overflow the product.
int64_t GetMSVarSize(int code, int64_t n) {
    if (code >= 2000 && code <= 2999) return n * 6;
    if (code >= 1000 && code <= 1999) return n * 3;
    return n;
}

std::string GetMSVarName(int code) {
    const auto t = GetMultisolverVarTable();
    // Codes above 3000 have no rows; their name is the text of row 3000 with the distance to it
    // appended, so 3002 becomes "Mass fraction-2". There is no upper limit. Code 3000 itself takes
    // the path below and gives the bare stem.
    if (code > 3000) {
        for (int i = 0; i < t.rowCount; ++i)
            if (t.rows[i].code == 3000) return t.rows[i].displayName + std::to_string(code - 3000);
        return "";
    }
    for (int i = 0; i < t.rowCount; ++i)
        if (t.rows[i].code == code) return t.rows[i].displayName;
    // Codes without a row, such as 132, get an empty name instead of an error, so a caller can
    // still handle a variable it cannot name.
    return "";
}
