// The process-wide settings of the part-tree drawing and the host's setters and getters.

#include <cmath>
#include <limits>

#include "scene/view/KytLinkContents.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytScene.h"

// Defaults that hold until a host calls the setters below; every view of every scene reads these
// same statics.
CSphere KytLinkContents::Sphere;
float KytLinkContents::fLocalRate = 0.1f;
float KytLinkContents::fLocalAxisRate = 0.03f;
bool KytLinkContents::bContribution = true;
// In the setter's thousandths this default is 18.
double KytLinkContents::lfContributionRate = 0.018;
BOXMODE KytLinkContents::eContributionBoxMode = BOXMODE_WIRE;
bool KytLinkContents::bContributionDynamic = true;
double KytLinkContents::lfContributionRateDynamic = 0.1;
BOXMODE KytLinkContents::eContributionBoxDynamicMode = BOXMODE_WIRE;
bool KytLinkContents::bDrawSectionLine = true;
bool KytLinkContents::bDisableAlphaDepthTest = true;
float KytLinkContents::afPartBackFaceColor[4] = {0.25f, 0.25f, 0.25f, 1.0f};
// Two RGBA rows, cyan and red.
float KytLinkContents::afBoxColor[2][4] = {{0, 1, 1, 1}, {1, 0, 0, 1}};
bool KytLinkContents::bDrawHiddenLinesShape = false;
double KytLinkContents::lfContRate = 0.0;
COLORMODE KytLinkContents::eColorMode = COLORMODE_NORMAL;
bool KytLinkContents::bBackFaceColor = false;

namespace {
// A box mode changes only to one of its three values.
void SetBoxMode(BOXMODE& mode, unsigned int value)
{
    // Values past 2 leave the mode as it was rather than cast to an enum value outside the three.
    if (value <= 2)
        mode = static_cast<BOXMODE>(value);
}
}  // namespace

// Unlike the add form, this one does not clamp, so a rate below 1 set here stays.
void KYT_SetSphereRate(double rate) { KytLinkContents::Sphere.lfRate = rate; }

void KYT_AddSphereRate(double delta)
{
    double& rate = KytLinkContents::Sphere.lfRate;
    // Clamped from below at 1: a rate of 1.5 plus -1 gives 0.5 and ends at 1.0.
    rate += delta;
    if (rate < 1.0)
        rate = 1.0;
}

double KYT_GetSphereRate() { return KytLinkContents::Sphere.lfRate; }
bool KYT_IsSphereMode() { return KytLinkContents::Sphere.bSphereMode; }

void KYT_SetDisableAlphaDepthTest(int on) { KytLinkContents::bDisableAlphaDepthTest = on != 0; }
bool KYT_IsDisableAlphaDepthTest() { return KytLinkContents::bDisableAlphaDepthTest; }

void KYT_SetDrawHiddenLinesShape(int on) { KytLinkContents::bDrawHiddenLinesShape = on != 0; }
bool KYT_IsDrawHiddenLinesShape() { return KytLinkContents::bDrawHiddenLinesShape; }

void KYT_SetAllwaysBackParam(int on) { KytOgl::bAllwaysBackFaceDraw = on != 0; }
int KYT_GetAllwaysBackParam() { return KytOgl::bAllwaysBackFaceDraw ? 1 : 0; }

// A null colour keeps the old RGB but still sets the flag; alpha is always forced to 1.
void KYT_SetBackFaceParam(int enable, float colour[3])
{
    if (colour)
        for (int i = 0; i < 3; ++i)
            KytLinkContents::afPartBackFaceColor[i] = colour[i];
    KytLinkContents::afPartBackFaceColor[3] = 1.0f;
    KytLinkContents::bBackFaceColor = enable != 0;
}

void KYT_GetBackFaceParam(int& enable, float colour[3])
{
    if (colour)
        for (int i = 0; i < 3; ++i)
            colour[i] = KytLinkContents::afPartBackFaceColor[i];
    enable = KytLinkContents::bBackFaceColor ? 1 : 0;
}

void KYT_SetOutLineParam(int antiAlias, int width)
{
    KytOgl::bLineAntiAlias = antiAlias != 0;
    // A width of 0 means one pixel; any other value, negative included, is taken as given.
    KytOgl::fOutLineWidth = width == 0 ? 1.0f : static_cast<float>(width);
}

void KYT_GetOutLineParam(int& antiAlias, int& width)
{
    antiAlias = KytOgl::bLineAntiAlias ? 1 : 0;
    // Floored, so a width set elsewhere as 2.7 reads back as 2.
    width = static_cast<int>(std::floor(KytOgl::fOutLineWidth));
}

void KYT_SetSimpleView(unsigned int on) { KytScene::bSimpleView = on != 0; }
bool KYT_IsSimpleView() { return KytScene::bSimpleView; }
void KYT_ReverseSimpleView() { KytScene::bSimpleView = !KytScene::bSimpleView; }

void KYT_SetSceneSense(unsigned int on) { KytScene::bSenseOfSpace = on != 0; }
bool KYT_IsSceneSense() { return KytScene::bSenseOfSpace; }

void KYT_SetBackGroundColor(float colour[3])
{
    if (colour)
        for (int i = 0; i < 3; ++i)
            KytScene::afBackColor[i] = colour[i];
}

void KYT_GetBackGroundColor(float colour[3])
{
    if (colour)
        for (int i = 0; i < 3; ++i)
            colour[i] = KytScene::afBackColor[i];
}

void KYT_SetCullingParam(bool contribution, bool dynamic)
{
    KytLinkContents::bContribution = contribution;
    KytLinkContents::bContributionDynamic = dynamic;
}

void KYT_GetCullingParam(bool& contribution, bool& dynamic)
{
    contribution = KytLinkContents::bContribution;
    dynamic = KytLinkContents::bContributionDynamic;
}

// Rates come in thousandths: 18 gives 0.018 and 100 gives 0.1. An out-of-range box mode keeps its
// old value, while the other four settings still change.
void KYT_SetCullingParam(unsigned int contribution, unsigned int rate, unsigned int boxMode,
                         unsigned int dynamic, unsigned int dynamicRate,
                         unsigned int dynamicBoxMode)
{
    KytLinkContents::bContribution = contribution != 0;
    KytLinkContents::lfContributionRate = rate * 0.001;
    SetBoxMode(KytLinkContents::eContributionBoxMode, boxMode);
    KytLinkContents::bContributionDynamic = dynamic != 0;
    KytLinkContents::lfContributionRateDynamic = dynamicRate * 0.001;
    SetBoxMode(KytLinkContents::eContributionBoxDynamicMode, dynamicBoxMode);
}

namespace {

// A rate in thousandths as the getter answers it. The setter takes any unsigned rate and a host
// may write the fraction itself, so a rate past what an int holds answers the nearest it holds.
int Thousandths(double rate)
{
    // NaN answers 0 because the cast would have no defined result. The cast truncates toward zero,
    // so a product that lands just below a whole number answers the integer below it.
    const double thousandths = rate * 1000.0;
    if (std::isnan(thousandths))
        return 0;
    if (thousandths >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (thousandths <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(thousandths);
}

}  // namespace

void KYT_GetCullingParam(int& contribution, int& rate, int& boxMode, int& dynamic,
                         int& dynamicRate, int& dynamicBoxMode)
{
    contribution = KytLinkContents::bContribution ? 1 : 0;
    rate = Thousandths(KytLinkContents::lfContributionRate);
    // The enum goes back as its plain value, 0 to 2, the same numbers the setter takes.
    boxMode = KytLinkContents::eContributionBoxMode;
    dynamic = KytLinkContents::bContributionDynamic ? 1 : 0;
    dynamicRate = Thousandths(KytLinkContents::lfContributionRateDynamic);
    dynamicBoxMode = KytLinkContents::eContributionBoxDynamicMode;
}

void KYT_SetDrawSectionLine(int on) { KytLinkContents::bDrawSectionLine = on != 0; }
// Answers 1 or 0 as an int, unlike the bool getters beside it.
int KYT_IsDrawSectionLine() { return KytLinkContents::bDrawSectionLine ? 1 : 0; }
