# The base-unit search of the Cython peers, textually included by each so
# that it calls that peer's own Quadrill_Percentage: the chips the simulated
# table offers, each estimated when the limits afford it, the first best one.

def get_base_units(casino, table, currency):
    import Spinwright

    return Spinwright.get_base_units(casino, table, currency)


def Quadrill_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    percentages = []
    base_units = get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentages.append(Quadrill_Percentage(base_unit, initial_balance, goal, max_loss,
                                                   username, True))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    return base_units[percentages.index(max_percentage)], max_percentage
