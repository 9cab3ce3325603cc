/**
 * SECTION:tools
 * @title: Tools
 * @short_description: trowels and forks
 *
 * The tools hang on the shed wall.
 */

/**
 * shed_tool_use:
 * @name: the tool's name
 *
 * Uses a tool on a #ShedPot.
 *
 * Returns: 0 when it worked
 */
int shed_tool_use(const char *name);
