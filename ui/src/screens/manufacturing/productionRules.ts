// The costing lines of a production order.
import type { ProductionOrder } from '../../api/manufacturing';
import { formatAmount } from '../../format/format';
import { roundMoney } from '../../format/money';

// The minus sign, when there is one, comes after the rupee sign.
const rupees = (n: number) => `₹${formatAmount(n)}`;

type Costs = Pick<
  ProductionOrder,
  'status' | 'materials_issued' | 'std_material_cost' | 'std_labour_cost' | 'std_overhead_cost' | 'material_cost' | 'labour_cost' | 'overhead_cost'
>;

/** "Standard: …" and "Actual: …", the latter with the variance once the order is completed. */
export function costingLines(o: Costs): [string, string] {
  const std = roundMoney(o.std_material_cost + o.std_labour_cost + o.std_overhead_cost);
  const act = roundMoney(o.material_cost + o.labour_cost + o.overhead_cost);
  const standard = `Standard: material ${rupees(o.std_material_cost)} + labour ${rupees(o.std_labour_cost)} + overhead ${rupees(o.std_overhead_cost)} = ${rupees(std)}`;
  let actual = `Actual: material ${rupees(o.material_cost)} + labour ${rupees(o.labour_cost)} + overhead ${rupees(o.overhead_cost)} = ${rupees(act)}`;
  if (o.status === 'completed') {
    const variance = o.material_cost + o.labour_cost + o.overhead_cost - (o.std_material_cost + o.std_labour_cost + o.std_overhead_cost);
    actual += ` · variance ${rupees(roundMoney(variance))}${variance > 0.005 ? ' over' : variance < -0.005 ? ' under' : ''}`;
  } else {
    actual += o.materials_issued ? ' (FG actualised on receive)' : ' (material actualised on issue)';
  }
  return [standard, actual];
}
