# SPDX-License-Identifier: MIT
# Therminel.exe's Windows resources: the icon, the manifest and the version
# block, from resources/windows/therminel.rc.in.
set(THERMINEL_FILE_BUILD 4876)      # days from 2000-01-01 to the build date
set(THERMINEL_FILE_REVISION 20076)  # build stamp
set(THERMINEL_RC_ICON ${CMAKE_SOURCE_DIR}/resources/icons/therminel.ico)
set(THERMINEL_RC_MANIFEST ${CMAKE_SOURCE_DIR}/resources/windows/Therminel.exe.manifest)
set(THERMINEL_RC_FILE_VERSION
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${THERMINEL_FILE_BUILD},${THERMINEL_FILE_REVISION}")
set(THERMINEL_RC_PRODUCT_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(THERMINEL_RC_FILE_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(THERMINEL_RC_PRODUCT_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/therminel.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/therminel.rc @ONLY)
target_sources(therminel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/therminel.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/therminel.rc APPEND PROPERTY
             OBJECT_DEPENDS ${THERMINEL_RC_ICON} ${THERMINEL_RC_MANIFEST})
set_target_properties(therminel PROPERTIES OUTPUT_NAME Therminel)
