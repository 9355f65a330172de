// The payment screens' records now live with the payments; kept here so that the sales
// screen's imports read as before.
export { toBankAccount, toPaymentMethod, type BankAccount, type PaymentMethod } from '../payments/payment-method';
export { DEFAULT_CHANGE_POLICY, toChangePolicy, type ChangePolicy } from '../payments/change-policy';
export { positiveRate, toRateRecord, type RateRecord } from '../payments/rate-queries';
