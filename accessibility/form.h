#pragma once

namespace jtx {

class TForm1;

// Lets assistive technology read a TForm1 as a frame, its client area and edits as the painted
// controls' reading has them (painted.h); before the first form is made.
void InstallFormAccessibility();

// What assistive technology reads of the form: each control by what it stands for in the plant,
// told apart by branch and pump, with its value and unit. Right after the form is made; kept
// until it goes.
void DescribeForAssistiveTechnology(TForm1& form);

}  // namespace jtx
