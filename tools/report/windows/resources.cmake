# SPDX-License-Identifier: MIT
# therminel-report.exe's Windows resources: the manifest and the version block.
set(THERMINEL_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
set(THERMINEL_RC_MANIFEST_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
set(THERMINEL_REPORT_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/therminel-report.exe.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/therminel-report.exe.manifest ${THERMINEL_REPORT_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/therminel-report.rc.in ${CMAKE_CURRENT_BINARY_DIR}/therminel-report.rc @ONLY)
enable_language(RC)
target_sources(therminel-report PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/therminel-report.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/therminel-report.rc APPEND PROPERTY
             OBJECT_DEPENDS ${THERMINEL_REPORT_MANIFEST})
