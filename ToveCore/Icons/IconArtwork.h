/*
 * Declares the path tables of the icon drawings and an index over them, so that drawing code can
 * name one table directly while other code can walk the whole set. Only type and length are stated
 * here; the steps themselves live with the definitions. A table can be handed to pathOf or
 * appendOps, which turn its steps into a bezier path.
 */
#pragma once
// Written by scripts/icon-artwork.py: the path operations of the icon
// kit's plain drawings (IconArtwork.cpp), canvas units, y up.

#include "ToveCore/Icons/IconPathOps.h"

namespace tove::icons {

// extern is needed because a const array at namespace scope would otherwise be private to each
// source file. The bound is part of the type, so it must equal the one in the definition, and it
// lets code that sees just this header know the table's length.
extern const PathOp kImConnection2[14];
extern const PathOp kImControlPanel15[44];
// Bounds count steps, not points: a curve step holds three points and a closing step none, so 120
// steps say nothing exact about the number of points.
extern const PathOp kImCPU4[120];
extern const PathOp kImHome7[27];
extern const PathOp kImInfo4[24];
extern const PathOp kImLightBulb18[62];
extern const PathOp kImLock4[43];
extern const PathOp kImPolice2[40];
extern const PathOp kImPowerOnOff7[29];
extern const PathOp kImRecycling12[42];
extern const PathOp kImRecycling13[31];
extern const PathOp kImRecycling14[33];
extern const PathOp kImRecycling15[58];
extern const PathOp kImWeather8[74];
extern const PathOp kImWeather48[49];
extern const PathOp kImXMark7[29];
extern const PathOp kImFlashlight12[67];
extern const PathOp kImPowerOnOff5[48];
extern const PathOp kImHelp1[20];
extern const PathOp kImCrosshair3[45];
extern const PathOp kImDisc4[45];
extern const PathOp kImDisc2[35];
extern const PathOp kImCube6[56];
extern const PathOp kImArrow63[16];
extern const PathOp kImArrow64[16];
extern const PathOp kImArrow65[16];
extern const PathOp kImArrow66[16];
extern const PathOp kImBrick3[25];
extern const PathOp kImBrick9[62];
extern const PathOp kImCrosshair6[39];
extern const PathOp kImGear5[39];
extern const PathOp kImLink1[32];
extern const PathOp kImLink7[34];
extern const PathOp kImWireless1[17];
extern const PathOp kImWireless2[23];
extern const PathOp kImWireless3[29];
extern const PathOp kImBattery11[27];
extern const PathOp kImBattery14[35];
extern const PathOp kImBattery3[20];
extern const PathOp kImBattery5[30];
extern const PathOp kImBattery6[35];
extern const PathOp kImBattery7[40];
extern const PathOp kImTrashCan2[51];
extern const PathOp kImTrashCan16[25];
extern const PathOp kImArrow37[5];
extern const PathOp kImSmiley11[34];
extern const PathOp kImSmiley10[38];
extern const PathOp kImSmiley16[36];
extern const PathOp kImSmiley19[49];
extern const PathOp kImSmiley4[30];
extern const PathOp kImSmiley2[32];
extern const PathOp kImHashtag1[32];
extern const PathOp kImLock1[27];
extern const PathOp kImSpeechBubbleCommentsThin[43];
extern const PathOp kImFavorite5[8];
extern const PathOp kImSpeechBubble6[32];
extern const PathOp kImStar3[11];
extern const PathOp kImStar5[22];
extern const PathOp kImGear2[78];
extern const PathOp kImUserMaleThin[80];
extern const PathOp kImPin2[28];
extern const PathOp kImUser7[19];
extern const PathOp kImArrow2[16];
extern const PathOp kImPictureThin[36];
extern const PathOp kImError2[29];
extern const PathOp kImEmail12[36];
extern const PathOp kBatteryBody[20];
extern const PathOp kImDownload16[31];
extern const PathOp kImCat6[50];
extern const PathOp kImFastFood10[28];
extern const PathOp kImBadminton2[26];
extern const PathOp kImBicycle1[45];
// Spelled with a double l, unlike kImLightBulb18; the definition and its users must spell it the
// same way.
extern const PathOp kImLlightBulb5[60];
extern const PathOp kImCalculator2[68];
extern const PathOp kImFlag4[10];
extern const PathOp kImCar6[62];
extern const PathOp kImFlower4[32];
extern const PathOp kImTime3[29];
extern const PathOp kImWindow14[31];
extern const PathOp kImShare11[56];
extern const PathOp kImPaperPlane2[18];
extern const PathOp kImPlus2[13];
extern const PathOp kImEye4[24];
extern const PathOp kImCheckMark1[7];
extern const PathOp kImCheckMark9[7];
extern const PathOp kImCheckMark17[7];
extern const PathOp kImPaperclip2[53];
extern const PathOp kImText7[23];
extern const PathOp kImText6[22];
extern const PathOp kImText5[15];
extern const PathOp kImText4[39];
extern const PathOp kImText20[33];
extern const PathOp kImText21[103];
extern const PathOp kImEdit6[38];
extern const PathOp kImEdit9[22];
// Easily mixed up: this table has 49 steps, kImTrashCan2 has 51 and kPmImTrashCan2 has 5.
extern const PathOp kTbImTrashcan2[49];
extern const PathOp kPmImPlus[13];
extern const PathOp kSmPictureReallyThin1[6];
extern const PathOp kSmPictureReallyThin2[7];
extern const PathOp kSmPictureReallyThin3[5];
// Has 31 steps like kImDownload16 but is a table of its own, so a change to one does not reach the
// other.
extern const PathOp kSmDownload161[31];
extern const PathOp kSmDownload162[12];
extern const PathOp kSmDownload163[9];
extern const PathOp kSmEye41[6];
extern const PathOp kSmEye42[6];
extern const PathOp kPmImTrashCan1[5];
extern const PathOp kPmImTrashCan2[5];
extern const PathOp kPmImTrashCan3[5];
extern const PathOp kPmImTrashCan4[9];
extern const PathOp kPmImTrashCan5[9];

// Every table above, by name, with its winding rule.
struct ArtworkTable {
  const char* name;
  PathOps ops;
  // Decides whether inner contours become holes. Where two contours of the same direction overlap,
  // the winding count is 2: the non-zero rule fills that area, while even-odd leaves it empty.
  bool evenOdd;
};
// The bound equals the number of tables declared above, 110, so adding or removing a table means
// changing it together with the list's definition.
extern const ArtworkTable kArtworkTables[110];

}  // namespace tove::icons
