/**
 * SECTION:pots
 * @title: Pots
 * @short_description: clay pots for seedlings
 *
 * A pot holds one seedling until it is planted out.
 *
 * |[
 * ShedPot *pot = shed_pot_new (9);
 * shed_pot_fill (pot);
 * ]|
 */

/**
 * ShedPot:
 * @size: the rim's width in centimetres
 *
 * A clay pot.
 */
typedef struct {
  int size;
} ShedPot;

/**
 * shed_pot_new:
 * @size: the rim's width in centimetres
 *
 * Makes a pot; see shed_tool_use() for the trowel.
 *
 * Returns: a new pot
 */
ShedPot *shed_pot_new(int size);
