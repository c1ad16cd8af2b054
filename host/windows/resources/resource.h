// Resource identifiers of the Vexo program.
#ifndef VEXO_HOST_WINDOWS_RESOURCES_RESOURCE_H_
#define VEXO_HOST_WINDOWS_RESOURCES_RESOURCE_H_

// Icon group of the program and of its window class.
#define IDI_APP_ICON 101

#endif  // VEXO_HOST_WINDOWS_RESOURCES_RESOURCE_H_
