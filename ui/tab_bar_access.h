// What assistive technology sees of a tab bar: a page tab list whose tabs are named by their
// text and report the focus only while the bar itself has it. (Qt's own tabs call the current
// tab focused whenever it is current, so at start a screen reader would meet two focused
// objects: the control that has the focus and the current tab.)
#pragma once

// Makes every QTabBar of the program answer through this interface. Call before the first tab
// bar is asked for its interface; further calls do nothing.
void InstallTabBarAccessibility();
