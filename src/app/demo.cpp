/*
 * Spins a model on two display pages: each frame shows the page drawn in the previous one, then
 * clears and redraws the hidden page. The angles and speeds persist between frames, and DrawModel
 * reads the angles. StartUp must precede the first RunFrame, and ShutDown follows the last.
 */
#include "app/demo.h"

#include "geometry/draw.h"
#include "geometry/scene.h"
#include "geometry/shapes.h"
#include "platform/services/graph.h"
#include "platform/services/keyboard.h"
#include "platform/services/port.h"
#include "platform/services/random.h"

#include <initializer_list>

int16_t SpeedX, SpeedY;
int16_t SpeedZ;
int16_t Page;
unsigned char LastKey;

namespace {

// A whole speed from -(range / 2) to range / 2.
int16_t RandomSpeed(uint16_t range) { return static_cast<int16_t>(Random(range) - range / 2); }

void Spin()
{
    AngleX = AngleX + SpeedX;
    AngleY = AngleY + SpeedY;
    AngleZ = AngleZ + SpeedZ;
}

void RollEvents()
{
    if (Random(100) == 3)
        BuildShape();
    // One roll serves all three axes, so at most one speed changes in a frame.
    switch (Random(50)) {
    case 4:
        SpeedX = RandomSpeed(11);
        break;
    case 5:
        SpeedY = RandomSpeed(11);
        break;
    case 6:
        SpeedZ = RandomSpeed(21);
        break;
    default:
        break;
    }
}

void DrainKeyboard()
{
    // Only the last waiting key survives, so Escape followed by another key in the same frame
    // doesn't quit.
    while (KeyPressed())
        LastKey = ReadKey();
}

// Only angles above 256 or below 0 are brought back: 256 and 0 stand for the same direction.
void WrapAngles()
{
    // One correction is enough, since a frame turns an angle by at most 10: 257 becomes 1, and -3
    // becomes 253.
    for (Real* angle : {&AngleX, &AngleY, &AngleZ})
        if (*angle > 256)
            *angle = *angle - 256;
    for (Real* angle : {&AngleX, &AngleY, &AngleZ})
        if (*angle < 0)
            *angle = *angle + 256;
}

}  // namespace

void WaitRetraceEnd()
{
    while ((ReadPortWord(InputStatus1) & VerticalRetrace) != 0) {
    }
}

void StartUp()
{
    Randomize();
    Focal = 1000;
    int16_t driver = VGA, mode = VGAMed;
    InitGraph(driver, mode, "bgi");
    BuildShape();
    AngleX = AngleY = AngleZ = 0;
    SpeedX = RandomSpeed(11);
    SpeedY = RandomSpeed(11);
    SpeedZ = RandomSpeed(21);
}

void RunFrame()
{
    Page = static_cast<int16_t>(1 - Page);
    SetVisualPage(Page);
    SetActivePage(static_cast<int16_t>(1 - Page));
    WaitRetraceEnd();
    ClearDevice();
    CenterX = 320;
    CenterY = 175;
    Spin();
    RollEvents();
    DrainKeyboard();
    WrapAngles();
    DrawModel();
}

void ShutDown() { CloseGraph(); }

void MainRoutine()
{
    StartUp();
    do
        RunFrame();
    while (LastKey != Escape);
    ShutDown();
}
