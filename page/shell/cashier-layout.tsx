// The counter's frame around the routed screens.
// (Contract stub: the sign-in work puts the idle lock here.)
import { Outlet } from 'react-router';

export function CashierLayout() {
  return <Outlet />;
}
